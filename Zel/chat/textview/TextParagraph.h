// TextParagraph: one paragraph's text and its runs, built once by appending and then handed to the
// document. The capacity is fixed when it is made; appends past it are cut, never written beyond.
#pragma once

#include "Zel/chat/textview/TextTypes.h"

#include <vector>

class TextParagraph {
public:
    // The longest paragraph: room for the chat log's longest entry, a name, a time and a text, each
    // up to the program's longest string (65,535 units), with the blanks between them.
    enum { MaxCapacity = 3 * 65535 + 16 };

    explicit TextParagraph(int capacity);

    // CR, LF, CR LF and LF CR each become one U+2028; a zero unit becomes U+FFFD and every other
    // control character (ControlCharacters.h) a blank.
    void AppendText(const wchar_t* text, int count, int style);
    void AppendChar(wchar_t c, int style);
    void AppendElement(ITextElement* element);

    // Gives [start, start + length) one run of the style, splitting and merging runs around it.
    void SetRunStyle(int start, int length, int style);
    // Replaces count characters at start by the text, all in the given style. Where the result would
    // pass the longest paragraph, the paragraph's end (then the text's) is cut to fit.
    void ReplaceRange(int start, int count, const wchar_t* text, int textLength, int style);
    // The index of the element's run, -1 when it is not here.
    int FindElement(const ITextElement* element) const;

    const wchar_t* GetText() const { return text.data(); }
    int GetLength() const { return int(text.size()) - 1; }
    // The end of the last run.
    int GetEnd() const { return runs.empty() ? 0 : runs.back().End(); }
    const std::vector<TextRun>& GetRuns() const { return runs; }
    // The run holding character index, or -1.
    int RunAt(int index) const;

private:
    void AddToRun(int count, int style);
    // Drops the text from length on, and the runs or parts of runs there.
    void CutTo(int length);
    bool Room(int count) const { return GetLength() + count <= capacity; }

    int capacity;
    std::vector<wchar_t> text;  // NUL-terminated
    std::vector<TextRun> runs;
    bool lastWasCr;
    bool lastWasLf;
};

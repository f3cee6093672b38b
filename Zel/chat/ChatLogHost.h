// IChatLogHost: what a chat log asks of its owner (the chat window's tab, the history dialog).
#pragma once

#include "Zel/chat/TextView.h"

class MessageWindowSettings;

// The owner of a log: the chat tab pane or the history dialog.
class IChatLogHost {
public:
    virtual void GetStyle(ITextViewHost::Style* out, int style) = 0;
    virtual void GetSelectionColors(COLORREF* text, COLORREF* background) = 0;
    virtual MessageWindowSettings* GetSettings() = 0;
    virtual void InsertText(const wchar_t* text) = 0;
    // Whether the log's menus take the whole screen: the program's setting as it stands now.
    virtual bool FullScreenMenus() = 0;
    // Whether the log is a conversation the user writes in, so it quotes into a composer and may be
    // cleared; the history dialog's shows stored records and does neither.
    virtual bool IsConversation() { return true; }
    // The log was scrolled to its top (edge 0) or its bottom (edge 1): the history dialog shows
    // another page there.
    virtual void OnLogEdge(int edge) { (void)edge; }

protected:
    ~IChatLogHost() {}
};

// What a user is told when a stream ends in an error: the server's stream error (RFC 6120 4.9) or
// a fault the client found in the server's stream, as one of the plug-in's sentences (BuiltinTexts)
// and, after it, the server's own words when it gave any.
#pragma once

#include "Jabber/xml/XmlElement.h"

#include <string>

struct StreamErrorReport {
    int sentence = -1;       // a BuiltinTexts number; -1: nothing to tell (an error without children)
    std::string serverText;  // the "text" child's words, UTF-8, blanks trimmed and bounded
    bool conflict = false;   // another login took the resource
};

// The report of a "stream:error" element. An unknown condition gives the general sentence.
StreamErrorReport DescribeStreamError(const XmlElement& error);

// The sentence, and the server's words on a line of their own, as one text.
std::wstring StreamErrorMessage(const std::wstring& sentence, const std::string& serverText);

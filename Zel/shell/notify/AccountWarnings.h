// What an account's warnings say in a bubble: the account's name before the text, the connection
// service's English texts in the user's language, and a warning shown once while its account keeps
// failing the same way (a connection that retries every few seconds says it once, not at every
// retry). The account's next connection starts a new run of failures. While the account is
// connected nothing is held back: what it says then answers what the user did (a contact's status
// asked for, a contact added), and the second answer is as new as the first.
//
// A run of failures remembers only the last MaxHeld texts it said: a server can give a new reason at
// every retry, and each would otherwise be kept for as long as the account keeps failing.
#pragma once

#include "ZELCommon/ZELString.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>

class AccountWarnings {
public:
    // Gives the text of a program text number (the language module's, or English).
    typedef std::function<CZELString(int)> TextSource;

    // How many texts of one run of failures are held back at most; one said again counts as the
    // newest, so a reason that keeps coming stays held back among others.
    enum { MaxHeld = 8 };

    explicit AccountWarnings(TextSource texts) : texts(std::move(texts)) {}

    // The bubble's text for a warning of account (named accountName), empty when this warning was
    // already shown in the account's present run of failures (account 0, the program's own texts:
    // always shown, without a name).
    CZELString Take(unsigned account, const CZELString& accountName, const CZELString& text);
    // The account is connected: its warnings are shown, each time, until it is no longer.
    void Connected(unsigned account)
    {
        shown.erase(account);
        connected.insert(account);
    }
    // The account is offline or connecting: a new run of failures, each said once.
    void Disconnected(unsigned account) { connected.erase(account); }
    // How many texts of the account's present run of failures are held back.
    size_t Held(unsigned account) const
    {
        const auto found = shown.find(account);
        return found == shown.end() ? 0 : found->second.size();
    }

    // A connection service's text in the user's language; other texts as they are.
    CZELString Translate(const CZELString& text) const;

private:
    TextSource texts;
    // Per account, the texts its present run of failures said, oldest first.
    std::map<unsigned, std::deque<std::wstring>> shown;
    std::set<unsigned> connected;
};

// text with its first "%s" replaced by value.
CZELString ReplacePlaceholder(const CZELString& text, const CZELString& value);

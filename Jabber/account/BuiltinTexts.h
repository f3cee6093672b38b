// The plug-in's user-visible texts in English, by number. Language modules translate the same
// numbers; the language controller falls back to this table for any number a module lacks.
#pragma once

#include "ZELCommon/ZELString.h"

enum { BuiltinTextCount = 121 };

// Numbers the plug-in's code asks for by name.
enum BuiltinTextNumber {
    TextOffline = 13,
    TextInvalidLogin = 84,
    // Why a stream ended: the server's stream error conditions (StreamErrorText.cpp)...
    TextStreamEnded = 87,
    TextStreamBadFormat,
    TextStreamBadNamespace,
    TextStreamConflict,
    TextStreamTimeout,
    TextStreamHostGone,
    TextStreamHostUnknown,
    TextStreamBadAddress,
    TextStreamServerError,
    TextStreamBadXml,
    TextStreamNotAuthorized,
    TextStreamPolicy,
    TextStreamRemoteFailed,
    TextStreamReset,
    TextStreamBusy,
    TextStreamRestrictedXml,
    TextStreamOtherHost,
    TextStreamShutdown,
    TextStreamUnsupported,
    TextStreamUnsupportedVersion,
    // ...and the faults the client found in the server's stream.
    TextServerStreamCorrupt,
    TextServerStanzaTooLarge,
    TextServerForbiddenMarkup,
    TextServerMalformed,
    TextAccountNameMissing,
    // The group the add-contact dialog offers while the account has none.
    TextDefaultGroup,
    // The search pane that finds a contact by address: its title, its field's label, and what a
    // malformed address is told.
    TextSearchByJid,
    TextSearchJidLabel,
    TextJidMalformed,
    // An account that cannot sign in as it is.
    TextPasswordMissing,
    // What the account page tells of an Account field it cannot store.
    TextAccountMalformed,
    TextAccountServerDiffers,
    // A server that offers no way of signing in the plug-in knows.
    TextNoKnownSignIn,
    // A server that refused the invisible presence.
    TextInvisibleRefused,
};
static_assert(TextInvisibleRefused == BuiltinTextCount - 1, "every named text is in the table");

// Sets out to text number and returns true; a number outside the table returns false and leaves out
// alone.
bool GetBuiltinText(int number, CZELString& out);

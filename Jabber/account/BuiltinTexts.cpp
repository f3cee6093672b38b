#include "Jabber/account/BuiltinTexts.h"

namespace {

// UTF-8 (all plain ASCII). Texts ending in ": " or a blank are prefixes the caller completes.
const char* const Texts[BuiltinTextCount] = {
    // Status names.
    "@ Home", "@ Work", "Away", "Connection", "Depression", "Do not disturb", "Evil", "Free for chat",
    "Invisible for all", "Invisible", "Lunch", "Not available", "Occupied", "Offline", "Online",
    // Account settings pages.
    "Account", "Password", "Show password", "Save password", "Resource", "Server", "Port", "Use SSL", "Expert",
    "Manually specify connection host", "Server", "Port", "Enable stream compression", "Advanced",
    "Display email notifications", "Hide email button",
    // Menus and subscription requests.
    "Request authorization", "Grant authorization", "Revoke authorization", "Authorization request: ",
    "Authorization", "Accept", "Decline", "Ignore", "Add contact", "Add to contact list",
    // Add-contact dialog (its buttons are 85 and 86).
    "Add contact", "Account name", "Contact name", "Group",
    // vCard panes.
    "General", "Home", "Work", "Company", "Phones", "Personal", "About", "Account name", "Display name",
    "First name", "Middle name", "Last name", "Country", "City", "State", "Zip", "Street", "Email",
    "Company name", "Div/dept", "Position", "Home phone", "Home fax", "Cellular", "Work phone", "Work fax",
    "Gender", "Female", "Male", "Age", "Home page", "Birthday", "About", "Note on user",
    // New-mail notices.
    "Acc.: ", "E-mail received\r\nFrom: ", "Subject: ",
    // E-mail icon menu.
    "Mailbox", "Open Inbox",
    // Failed login.
    "Invalid account name or password",
    // Add-contact dialog buttons.
    "OK", "Cancel",
    // Why a stream ended, by the server's condition.
    "The server ended the connection.", "The server could not read the client's stream.",
    "The server refused a namespace of the client's stream.", "Another login with the same resource has taken over.",
    "The server closed the connection after a long silence.", "The server no longer serves the account's domain.",
    "The server does not serve the account's domain.", "The server refused an address the client sent.",
    "The server had an internal error.", "The server found malformed XML in the client's stream.",
    "The server refused data sent before signing in.", "The server ended the connection by its own rules.",
    "The server could not reach a server it needs.", "The server reset the connection.",
    "The server has not got the resources to serve the connection.",
    "The server refused XML markup it does not allow.", "The server asks to be reached at another host.",
    "The server is shutting down.", "The server does not support something the client sent.",
    "The server does not support this version of XMPP.",
    // Faults found in the server's stream.
    "The server's compressed stream is damaged.", "The server sent a stanza over the size limit.",
    "The server sent XML markup that is not allowed.", "The server sent malformed XML.",
    // An account that cannot sign in as it is.
    "The account name is missing: enter it in the account's settings.",
    // The group the add-contact dialog offers while the account has none.
    "Contacts",
    // The search pane by address.
    "By JID", "JID (user@server)", "This is no JID: enter the address as user@server.",
    // An account that cannot sign in as it is.
    "The account password is missing: enter it in the account's settings.",
    // The account page's Account field.
    "Enter the account as user or user@server.",
    "The address and the Server field name two servers: enter one.",
    // A server that offers no way of signing in the plug-in knows.
    "The server offers no way of signing in that this program knows.",
    // A server that refused the invisible presence.
    "The server does not support the invisible status.",
};

}  // namespace

bool GetBuiltinText(int number, CZELString& out)
{
    if (number < 0 || number >= BuiltinTextCount) return false;
    out = CZELString(Texts[number], -1, 65001);
    return true;
}

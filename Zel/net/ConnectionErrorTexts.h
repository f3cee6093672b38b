// The connection service's error texts (CM_ERROR_TEXT), in English as the service sends them. A
// text is one of these beginnings followed by its detail (a host, a resolver code, a reason); the
// program finds them by these beginnings to show them in the user's language.
#pragma once

namespace ConnectionErrorTexts {

const wchar_t kCantConnect[] = L"Can't connect to ";
const wchar_t kAddressTranslation[] = L"Address translation error: ";
const wchar_t kNetwork[] = L"Network error";
const wchar_t kSecureConnection[] = L"Secure connection error";
const wchar_t kSecureSocket[] = L"Can't init secure socket";

}  // namespace ConnectionErrorTexts

#include "ZELCommon/ZELBrowserLauncher.h"

#include "Handheld/Shell.h"

void CZELBrowserLauncher::Launch(const CZELString& address)
{
    // What an account asks to open goes to the browser: a mail address would start the mail program
    // with whatever the link says (recipients, a body, files to attach), so only web pages open.
    if (address.GetBuffer()) ShellOpenWebAddress(address.GetBuffer());
}

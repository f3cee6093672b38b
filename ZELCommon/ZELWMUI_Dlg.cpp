/*
 * Runs dialogs from template resources and ties each window to its C++ object through DWLP_USER.
 * DoModal and Create pass the object as the creation parameter, sDlgProc stores it on
 * WM_INITDIALOG, and from then on messages go through Dispatch to the virtual handlers. Messages
 * sent before WM_INITDIALOG find no object and get FALSE.
 */
#include "ZELCommon/ZELWMUI_Dlg.h"

#include "ZELCommon/DialogArrowKeys.h"

namespace UI {

namespace {

// A dialog procedure returns most results through DWLP_MSGRESULT and TRUE; these few messages
// return theirs directly.
bool ReturnsResultDirectly(UINT message)
{
    switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
        return true;
    default:
        return false;
    }
}

// Wine's drop-down whose text can be typed keeps that text chosen, and drawn so, after the focus
// has left it: two controls would look focused.
void LetGoOfChosenText(HWND combo)
{
    // The low two style bits hold the combo type: 1 simple, 2 drop-down, 3 drop-down list. Testing
    // for equality with 2 leaves out the list type, which shares that bit.
    if ((GetWindowLongW(combo, GWL_STYLE) & 3) == CBS_DROPDOWN) SendMessageW(combo, CB_SETEDITSEL, 0, 0);
}

}  // namespace

const DLGTEMPLATE* LoadDialogTemplate(HINSTANCE instance, int templateId)
{
    HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(templateId), (LPCWSTR)RT_DIALOG);
    if (!resource) return nullptr;
    if (SizeofResource(instance, resource) < sizeof(DLGTEMPLATE)) return nullptr;
    HGLOBAL loaded = LoadResource(instance, resource);
    // The memory belongs to the loaded module: the caller frees nothing, and the pointer lasts
    // only while instance stays loaded.
    return loaded ? (const DLGTEMPLATE*)LockResource(loaded) : nullptr;
}

CZELWMUI_Dlg::CZELWMUI_Dlg() {}

int CZELWMUI_Dlg::DoModal(int templateId, HINSTANCE instance, HWND parent)
{
    const DLGTEMPLATE* dialogTemplate = LoadDialogTemplate(instance, templateId);
    if (!dialogTemplate) return -1;
    DialogArrowKeys arrows;
    // The pointer travels as an integer, so it must leave as the same type, CZELWMUI_Dlg*, that
    // sDlgProc casts it back to.
    return (int)DialogBoxIndirectParamW(instance, dialogTemplate, parent, sDlgProc,
                                        (LPARAM) static_cast<CZELWMUI_Dlg*>(this));
}

HWND CZELWMUI_Dlg::Create(int templateId, HINSTANCE instance, HWND parent)
{
    const DLGTEMPLATE* dialogTemplate = LoadDialogTemplate(instance, templateId);
    if (!dialogTemplate) return nullptr;
    return CreateDialogIndirectParamW(instance, dialogTemplate, parent, sDlgProc,
                                      (LPARAM) static_cast<CZELWMUI_Dlg*>(this));
}

HWND CZELWMUI_Dlg::GetDlgItem(int id) const
{
    return ::GetDlgItem(hwnd, id);
}

int CZELWMUI_Dlg::EndDialog(int code)
{
    if (code == IDOK && !DoDataExchange(1)) return 0;
    return ::EndDialog(hwnd, code);
}

void CZELWMUI_Dlg::OnCreate()
{
    // Controls are set up first, so that a list filled here already has its entries when
    // DoDataExchange selects one.
    OnInitDialog();
    DoDataExchange(0);
}

void CZELWMUI_Dlg::OnClose()
{
    ::EndDialog(hwnd, IDCANCEL);
}

void CZELWMUI_Dlg::OnInitDialog() {}

int CZELWMUI_Dlg::DoDataExchange(int)
{
    return 1;
}

INT_PTR CALLBACK CZELWMUI_Dlg::sDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    // Read before WM_NCDESTROY clears the slot, so the object still gets that last message.
    CZELWMUI_Dlg* self = (CZELWMUI_Dlg*)GetWindowLongPtrW(dialog, DWLP_USER);
    if (!self) return FALSE;
    // The object may be gone once the last message has been handled: nothing reaches it afterwards.
    if (message == WM_NCDESTROY) SetWindowLongPtrW(dialog, DWLP_USER, 0);
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_KILLFOCUS) LetGoOfChosenText(HWND(lParam));
    LRESULT result = 0;
    if (!self->Dispatch(dialog, message, wParam, lParam, &result)) return FALSE;
    if (ReturnsResultDirectly(message)) return (INT_PTR)result;
    // Written after Dispatch: a nested message handled meanwhile could overwrite the slot.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace UI

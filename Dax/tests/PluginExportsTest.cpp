// The three exports of Dax.dll as the program binds them, by their decorated names.
#include "Dax/DaxGuids.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/PluginExports.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/tests/PluginTreeSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Looks an export up by its index in PluginExportNames and gives null when the name can't be
// converted or the module has no such export, so callers check the result. F is taken on trust: a
// wrong signature still compiles and goes wrong only at the call.
template <typename F>
F Bind(HMODULE module, PluginExport which)
{
    CZELString name(PluginExportNames[which]);
    // GetProcAddress takes only narrow names; the converted buffer is the caller's to free.
    char* narrow = CZELString::Convert(name, 0);
    F f = narrow ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, narrow))) : nullptr;
    free(narrow);
    return f;
}

} // namespace

TEST(DaxPluginExports, OneProtocolAndAccountsOfItOnly)
{
    HMODULE module = LoadLibraryW((PluginTree::ProgramFolder() + L"Protos\\Dax\\Dax.dll").c_str());
    ASSERT_NE(nullptr, module);
    auto info = Bind<GetProtocolInfoFuncPtr>(module, ExportGetProtocolInfo);
    auto create = Bind<CreateAccountFuncPtr>(module, ExportCreateAccount);
    auto destroy = Bind<DestroyAccountFuncPtr>(module, ExportDestroyAccount);
    // Fatal, because the calls below go straight through these pointers.
    ASSERT_TRUE(info && create && destroy);

    Services::CServicesManager bus;
    CZELArray<Protocols::ProtocolInfo> protocols;
    info(&bus, protocols);
    ASSERT_EQ(1, protocols.GetCount());
    EXPECT_TRUE(protocols[0].guid == GUID_DAX_PROTOCOL);
    EXPECT_EQ(L"dax_proto.png", Wide(protocols[0].iconFile));
    EXPECT_EQ(L"DAX", Wide(protocols[0].name));
    EXPECT_TRUE(protocols[0].reserved.IsEmpty());

    // An account of another protocol is refused with 0, so 0 can't serve as a handle.
    EXPECT_EQ(0u, create(GUID_WEX_PROTOCOL, &bus, 0x10000001, 0));
    unsigned handle = create(GUID_DAX_PROTOCOL, &bus, 0x10000002, 0);
    EXPECT_NE(0u, handle);
    // The handle is the account's queue: it answers the protocols manager's commands.
    EXPECT_EQ(0, bus.SendMessage(int(handle), GUID_PROTOCOLS_MANAGER, 54, nullptr, nullptr, true));
    destroy(handle);
    // The command that returned 0 above now finds no queue, which shows that destroy took it off
    // the bus.
    EXPECT_EQ(Services::SM_NOT_FOUND, bus.SendMessage(int(handle), GUID_PROTOCOLS_MANAGER, 54, nullptr, nullptr, true));
    destroy(handle);  // unknown now: nothing happens
    // The three bound pointers dangle from here on, so any call through them must come earlier.
    FreeLibrary(module);
}

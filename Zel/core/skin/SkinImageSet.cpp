/*
 * Gives picture names lasting indices and loads each picture from the skin's folder when it is
 * first needed. Drawing and LoadEntry go through Loaded, which gets a path from PathOf, calls the
 * installed loader and adds the pixels to loadedBytes. The private helpers take no lock and rely
 * on their caller holding it. Every change of an entry's picture must be matched in loadedBytes,
 * or later loads get the wrong room. The loader and skin must be set before the first draw,
 * because an entry that came up empty is not tried again until its picture is dropped.
 */
#include "Zel/core/skin/SkinImageSet.h"

#include "ZELCommon/ZELPath.h"

#include <new>

namespace {

// A name's place is its index: zel_stathome.png is 0 and zel_mmenu_find.png is 77. Fewer names
// than BuiltInCount would leave null pointers at the end.
const wchar_t* const kBuiltInNames[CSkinImageSet::BuiltInCount] = {
    L"zel_stathome.png", L"zel_statwork.png", L"zel_staway.png", L"zel_stconnect.png",
    L"zel_stdepression.png", L"zel_stdnd.png", L"zel_stevil.png", L"zel_stfreeforchat.png",
    L"zel_stifa.png", L"zel_stinvis.png", L"zel_stlunch.png", L"zel_stna.png",
    L"zel_stoccupied.png", L"zel_stoffline.png", L"zel_stonline.png",
    L"zel_cl_close_all_groups.png", L"zel_cl_create_new_group.png", L"zel_cl_delete_contact.png",
    L"zel_cl_delete_group.png", L"zel_cl_group_closed.png", L"zel_cl_group_opened.png",
    L"zel_cl_group_up.png", L"zel_cl_group_down.png", L"zel_cl_move_to_group.png",
    L"zel_cl_msg_im.png", L"zel_cl_msg_im_out.png", L"zel_cl_msg_im_out_ack.png",
    L"zel_cl_msg_im_offline.png", L"zel_cl_msg_send.png", L"zel_cl_open_all_groups.png",
    L"zel_cl_rename_contact.png", L"zel_cl_rename_group.png", L"zel_cl_root_closed.png",
    L"zel_cl_root_opened.png", L"zel_cl_user_dets.png", L"zel_cl_history.png", L"zel_cl_copy.png",
    L"zel_cl_account_settings.png", L"zel_mw_background.png", L"zel_mw_quote.png",
    L"zel_mw_reply.png", L"zel_mw_cut.png", L"zel_mw_paste.png", L"zel_mw_smiles.png",
    L"zel_mw_clear.png", L"zel_mw_close_tab.png", L"zel_mw_close_msgwnd.png",
    L"zel_mw_right_arrow.png", L"zel_mw_left_arrow.png", L"zel_mw_contact_typing.png",
    L"zel_pref_contacts.png", L"zel_pref_events.png", L"zel_pref_antispam.png",
    L"zel_pref_sounds.png", L"zel_pref_interface.png", L"zel_pref_hardware.png",
    L"zel_pref_accounts.png", L"zel_cmn_connect.png", L"zel_misc_empty.png", L"zel_misc_info.png",
    L"zel_misc_email.png", L"zel_misc_update.png", L"zel_misc_save_as.png", L"zel_misc_delete.png",
    L"zel_misc_warning.png", L"zel_misc_open_folder.png", L"zel_misc_tick.png",
    L"zel_mmenu_quit.png", L"zel_mmenu_about.png", L"zel_mmenu_prefs.png",
    L"zel_mmenu_hide_groups.png", L"zel_mmenu_show_groups.png", L"zel_mmenu_show_all.png",
    L"zel_mmenu_show_online.png", L"zel_mmenu_soundon.png", L"zel_mmenu_soundoff.png",
    L"zel_mmenu_details.png", L"zel_mmenu_find.png",
};

// A picture's file name or the skin's folder name, joined into a path: one plain name, never a way
// out of the skin's folder.
bool IsPlainName(const CZELString& name)
{
    const wchar_t* text = name.GetBuffer();
    if (!text || name == L"." || name == L"..") return false;
    // The colon is refused along with the separators because on Windows it can mark a drive or a
    // stream of a file.
    for (int i = 0; i < name.GetLength(); ++i)
        if (text[i] == L'\\' || text[i] == L'/' || text[i] == L':') return false;
    return true;
}

// A picture's name inside the skin's folder: plain names joined by "\", as the Wex plug-in's client
// pictures are "Clients\" and a file name; never a way out of the folder.
bool IsNameInsideFolder(const CZELString& name)
{
    const wchar_t* text = name.GetBuffer();
    if (!text) return false;
    int start = 0;
    // Runs one step past the last character so that the end closes the last part as a backslash
    // would. "Clients\a.png" is checked as "Clients" at i = 7 and "a.png" at i = 13. A leading,
    // trailing or doubled backslash, or an empty name, gives i == start and is refused.
    for (int i = 0; i <= name.GetLength(); ++i) {
        if (i < name.GetLength() && text[i] != L'\\') continue;
        if (i == start || !IsPlainName(CZELString(text + start, i - start))) return false;
        start = i + 1;
    }
    return true;
}

// The bytes of the picture's pixels, four a pixel.
long long PixelBytes(const CSkinPicture* picture)
{
    // Widened before multiplying: 30000 by 20000 pixels take 2,400,000,000 bytes, more than a
    // 32-bit int holds.
    return picture && picture->bitmap ? (long long)picture->width * picture->height * 4 : 0;
}

}  // namespace

CSkinImageSet::CSkinImageSet() : entries(BuiltInCount), loader(nullptr)
{
    // Built-in names go into the map only and their Entry::name stays empty, so code that needs a
    // name must branch on BuiltInCount.
    for (int i = 0; i < BuiltInCount; ++i) indexByName.emplace(CZELString(kBuiltInNames[i]), i);
}

CSkinImageSet::~CSkinImageSet() {}

const wchar_t* CSkinImageSet::BuiltInName(int index)
{
    return index >= 0 && index < BuiltInCount ? kBuiltInNames[index] : nullptr;
}

int CSkinImageSet::Acquire(const CZELString& name)
{
    CZELLock locked(lock);
    auto found = indexByName.find(name);
    // Built-in names are found here too: "ZEL_STNA.PNG" gives index 11.
    if (found != indexByName.end()) {
        ++entries[size_t(found->second)].useCount;
        return found->second;
    }
    Entry added;
    added.name = name;
    added.useCount = 1;
    // Entries are never erased, which keeps indices lasting; the first added name gets 78. Growth
    // may move the entries, so a reference to one must not outlive the lock.
    entries.push_back(std::move(added));
    indexByName.emplace(name, int(entries.size()) - 1);
    return int(entries.size()) - 1;
}

void CSkinImageSet::Release(int index)
{
    CZELLock locked(lock);
    // Without the count test an extra release would leave -1, and the next Acquire would raise it
    // only to 0 while the picture has a user.
    if (!Valid(index) || entries[index].useCount <= 0) return;
    Entry& entry = entries[index];
    if (--entry.useCount == 0 && index >= BuiltInCount) {
        // The bytes are taken off while the picture still exists to be measured. The entry and its
        // name stay, so a later Acquire finds the same index.
        loadedBytes -= PixelBytes(entry.picture.get());
        entry.picture.reset();
    }
}

void CSkinImageSet::SetSkin(const CZELString& folder, const CZELString& name)
{
    CZELLock locked(lock);
    skinsFolder = folder;
    skinName = name;
}

void CSkinImageSet::SetLoader(SkinPictureLoader pictureLoader)
{
    CZELLock locked(lock);
    loader = pictureLoader;
}

CZELString CSkinImageSet::PathOf(int index) const
{
    // The index is not checked here; the caller must have passed it through Valid.
    CZELString file = index < BuiltInCount ? CZELString(kBuiltInNames[index]) : entries[index].name;
    // An empty path makes Loaded skip the loader, so a refused name ends as an empty picture.
    if (!IsNameInsideFolder(file) || !IsPlainName(skinName)) return CZELString();
    CZELString folder = skinsFolder.IsEmpty() ? CZELPath::AppDir() + CZELPath::SkinsDir() : skinsFolder;
    return folder + skinName + CZELPath::Sep() + file;
}

CSkinPicture* CSkinImageSet::Loaded(int index)
{
    if (!Valid(index)) return nullptr;
    Entry& entry = entries[index];
    if (!entry.picture) {
        entry.picture.reset(new (std::nothrow) CSkinPicture);
        // The entry still holds null after a failed allocation, so the next draw tries again.
        if (!entry.picture) return nullptr;
        CZELString path = PathOf(index);
        // Pictures the program put in may hold more than the set's room: then none is left.
        const long long room = loadedBytes < MaxLoadedBytes ? MaxLoadedBytes - loadedBytes : 0;
        if (loader && !path.IsEmpty()) loader(path.GetBuffer(), *entry.picture, room);
        const long long bytes = PixelBytes(entry.picture.get());
        // Measured again after loading, whatever the loader did with room. With 60 MiB loaded,
        // 4,194,304 bytes remain: a picture of 1024 by 1024 fits exactly, and one of 1025 by 1024
        // is freed but stays as an empty picture.
        if (bytes > MaxLoadedBytes - loadedBytes)
            entry.picture->Free();
        else
            loadedBytes += bytes;
    }
    return entry.picture.get();
}

void CSkinImageSet::Draw(int index, HDC dc, const POINT& point, int alpha)
{
    CZELLock locked(lock);
    // The picture belongs to the entry, so the pointer is good only while the lock is held.
    if (CSkinPicture* picture = Loaded(index)) picture->Draw(dc, point, alpha);
}

void CSkinImageSet::DrawStretched(int index, HDC dc, int left, int top, int right, int bottom, int mode, int alpha)
{
    CZELLock locked(lock);
    if (CSkinPicture* picture = Loaded(index)) picture->DrawStretched(dc, left, top, right, bottom, mode, alpha);
}

void CSkinImageSet::LoadEntry(int index)
{
    CZELLock locked(lock);
    Loaded(index);
}

void CSkinImageSet::UnloadAll()
{
    CZELLock locked(lock);
    for (Entry& entry : entries) entry.picture.reset();
    loadedBytes = 0;
}

void CSkinImageSet::Unload(int index)
{
    CZELLock locked(lock);
    if (!Valid(index)) return;
    // An entry without a picture counts as 0 bytes, so unloading twice does not upset the total.
    loadedBytes -= PixelBytes(entries[index].picture.get());
    entries[index].picture.reset();
}

CZELString CSkinImageSet::GetName(int index)
{
    CZELLock locked(lock);
    if (!Valid(index)) return CZELString();
    return index < BuiltInCount ? CZELString(kBuiltInNames[index]) : entries[index].name;
}

int CSkinImageSet::GetUseCount(int index)
{
    CZELLock locked(lock);
    return Valid(index) ? entries[index].useCount : 0;
}

bool CSkinImageSet::IsLoaded(int index)
{
    CZELLock locked(lock);
    return Valid(index) && entries[index].picture;
}

HBITMAP CSkinImageSet::GetBitmap(int index)
{
    CZELLock locked(lock);
    // The bitmap remains the entry's; a later Unload, UnloadAll, SetPicture or last Release may
    // free it.
    return Valid(index) && entries[index].picture ? entries[index].picture->bitmap : nullptr;
}

void CSkinImageSet::SetPicture(int index, CSkinPicture* picture)
{
    // Ownership is taken before the index check, so a picture for an invalid index is deleted
    // rather than leaked.
    std::unique_ptr<CSkinPicture> owned(picture);
    CZELLock locked(lock);
    if (!Valid(index)) return;
    // Made by the program, so taken whatever its size; it counts towards what the skin may load.
    loadedBytes += PixelBytes(owned.get()) - PixelBytes(entries[index].picture.get());
    // The old picture is destroyed here, under the lock. A null picture leaves the entry unloaded,
    // and its next draw loads from the skin.
    entries[index].picture = std::move(owned);
}

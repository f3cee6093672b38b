/*
 * Builds a pack's pictures from its definition file and its list of GIF files. The definition is
 * read and parsed first, then line i is joined to file i and that file decoded. Two running
 * allowances, pixel bytes and frames, pass from picture to picture, so earlier pictures are served
 * first.
 */
#include "Zel/chat/smiley/SmileyPackLoad.h"

#include "Zel/chat/smiley/SmileyDefinition.h"
#include "ZELCommon/ZELFile.h"
#include "ZELCommon/ZELPath.h"

bool ReadSmileyDefinition(const CZELString& folder, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    CZELFile file(folder + CZELPath::SmileDefFile(), CZELFile::ModeRead);
    if (!file.Open()) return false;
    unsigned long long size = 0;
    // Tested before the resize, so the file's claimed size cannot force a large allocation and the
    // int casts below hold it.
    if (!file.GetSize(size) || size == 0 || size > kSmileyDefinitionMaxBytes) return false;
    bytes.resize(size_t(size));
    if (file.Read(bytes.data(), int(size)) != int(size)) {
        bytes.clear();
        return false;
    }
    return true;
}

bool LoadSmileyPictures(const CZELString& folder, const CZELArray<CZELString>& gifFiles,
                        std::vector<std::unique_ptr<SmileyPicture>>& pictures, const std::atomic<bool>* stop)
{
    pictures.clear();
    std::vector<unsigned char> definition;
    if (!ReadSmileyDefinition(folder, definition) || gifFiles.GetCount() == 0) return false;

    // The file count caps the number of lines, which keeps gifFiles[i] in range below.
    std::vector<std::vector<CZELString>> lines =
        ParseSmileyDefinition(definition.data(), definition.size(), size_t(gifFiles.GetCount()));
    // The pack's pictures are all kept at once: each takes its frames from what the pack has left.
    long long left = kSmileyMaxPackBytes;
    int framesLeft = kSmileyMaxPackFrames;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (stop && stop->load()) {
            pictures.clear();
            return false;
        }
        if (lines[i].empty()) continue;  // its codes were all too long
        auto picture = std::make_unique<SmileyPicture>();
        picture->path = folder + gifFiles[int(i)];
        picture->codes = lines[i];
        if (framesLeft > 0)
            LoadSmileyFrames(*picture, left < kSmileyMaxPictureBytes ? left : kSmileyMaxPictureBytes,
                             framesLeft < kSmileyMaxFrames ? framesLeft : kSmileyMaxFrames);
        // Pictures that each use their full byte share exhaust the pack after 2^25 / 2^22 = 8 of
        // them.
        left -= SmileyPixelBytes(*picture);
        framesLeft -= picture->FrameCount();
        pictures.push_back(std::move(picture));
    }
    return true;
}

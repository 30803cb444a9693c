// The bubble factory's file lists and relinking over its image list, frame
// names and mask images; a packed project moved to another folder; the frame
// size taken from the host at construction; the fade fallbacks of a load.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "particles/SpriteFixture.h"
#include "special/ParticleBubble.h"
#include "support/TempFolder.h"
#include "support/ZipMaker.h"
#include "WideString.h"

namespace {

namespace fs = std::filesystem;

// Runs bubble factories against small PNG files written to a temporary folder and checks the paths
// they list, resolve, relink, save and load, along with two construction and load defaults. A test
// hands the factory paths through SetData, reads them back through List and EntryNames, and
// compares them with the files on disk. The fixture's host is shared state: its media folder,
// frame size and feature level steer the results, so a test sets them before the call that depends
// on them. A packing run has a fixed order: list, copy, ReplaceFiles, save, move, then load into a
// second factory.
class BubbleFilesTest : public SpriteFixture {
protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        temp = std::make_unique<TempFolder>("bubble_files_");
        root = temp->Path();
    }
    // A real 2 x 2 PNG file, so that the host finds it wherever it moves.
    static void WritePng(const fs::path& path, u32 color) {
        // Creates the parent folders too, so a test can name a file in a folder that does not
        // exist yet; existing folders are no error.
        fs::create_directories(path.parent_path());
        std::vector<u32> pixels(4, color);
        // The last argument is the row length in bytes: 2 pixels of 4 bytes make 8. A failed
        // ASSERT here returns from this helper, not from the calling test.
        ASSERT_TRUE(ImageFiles::WritePng(path.string(), reinterpret_cast<const u8*>(pixels.data()), 2, 2, 8));
    }
    static WString W(const fs::path& path) { return Utf8ToWideString(path.string().c_str()); }
    static WString W(const std::string& text) { return Utf8ToWideString(text.c_str()); }
    static std::string N(const WCHAR* text) { return WideToUtf8String(text); }
    static CParticleBubbleFactory* AsBubble(IParticleFactory2* f) { return static_cast<CParticleBubbleFactory*>(f); }
    IParticleFactory2* Bubble(const char* id = "Bubble") { return CreateAttachedFactory(emitter, "Bubble", id); }
    static void SetSequence(IParticleFactory2* f, const fs::path& first) {
        // The converted path is a named local because SetData takes a bare pointer; the text has
        // to stay alive for the whole call.
        WString path = W(first);
        ASSERT_TRUE(f->SetData("SetAnimationImageW", const_cast<WCHAR*>(path.c_str())));
    }
    // The command is matched by its text, so callers must keep the spelling "AddMaskImagW" exactly
    // as it is.
    static void AddWide(IParticleFactory2* f, const char* command, const fs::path& path) {
        WString wide = W(path);
        ASSERT_TRUE(f->SetData(command, const_cast<WCHAR*>(wide.c_str())));
    }
    // Asks twice: a call with a null array yields the count that sizes the buffer, and a second
    // call fills it. The two counts must agree, or the buffer would have been sized wrongly.
    static std::vector<std::string> List(IParticleFactory2* f, bool pack) {
        u32 count = 0;
        if (pack)
            f->GetPackFile(nullptr, &count);
        else
            f->GetFileList(nullptr, &count);
        std::vector<FilePath260> paths(count);
        u32 written = 0;
        if (pack)
            f->GetPackFile(paths.data(), &written);
        else
            f->GetFileList(paths.data(), &written);
        EXPECT_EQ(written, count);
        std::vector<std::string> out;
        for (const FilePath260& p : paths) out.push_back(N(p));
        return out;
    }
    static std::vector<std::string> EntryNames(IParticleFactory2* f) {
        IParticleFactoryClient* client = Client(f);
        std::vector<std::string> out;
        for (int i = 0; i < client->GetImageEntryCount(); ++i) {
            WCHAR name[ZOR_MAX_PATH] = {0};
            EXPECT_EQ(client->GetImageEntryName(name, ZOR_MAX_PATH, i), S_OK);
            out.push_back(N(name));
        }
        return out;
    }

    // Kept as a member so that the folder object lives as long as the test; root holds just its
    // path.
    std::unique_ptr<TempFolder> temp;
    fs::path root;
};

// The factory gets rise_1.png alone and has to find rise_2.png by itself. Both lists come back
// sorted and without duplicates, while the packing records further down keep list order and
// repeats.
TEST_F(BubbleFilesTest, ListsCarryImagesFramesAndMasks) {
    const fs::path project = root / "project";
    for (const char* name : {"rise_1.png", "rise_2.png", "look.png", "shade.png"}) WritePng(project / name, 0xFF336699u);
    IParticleFactory2* f = Bubble();
    SetSequence(f, project / "rise_1.png");
    AddWide(f, "AddImageW", project / "look.png");
    AddWide(f, "AddImageW", project / "look.png");  // twice: listed once
    AddWide(f, "AddMaskImagW", project / "shade.png");
    // A resource image has an empty path: listed by GetFileList only.
    host.Images().ServeResourceImage("PNG", 7, &MakeImage(2, 2, 0xFF0000FFu)->holder);
    ASSERT_TRUE(AsBubble(f)->AddImageFromResource("PNG", 7));
    const std::string dir = project.string() + "/";
    // None of the test's files lie under this folder, so a path that was wrongly redirected would
    // show up with the "/media/" prefix in the packing list.
    host.SetMediaFolder(u"/media/");

    EXPECT_EQ(List(f, false), (std::vector<std::string>{"", dir + "look.png", dir + "rise_1.png", dir + "rise_2.png",
                                                        dir + "shade.png"}));
    // Packing resolves; files that exist where they are stored stay there.
    EXPECT_EQ(List(f, true),
              (std::vector<std::string>{dir + "look.png", dir + "rise_1.png", dir + "rise_2.png", dir + "shade.png"}));
    // Four entries, as in the packing list: the resource image's empty path is left out here as
    // well.
    u32 count = 0;
    f->GetFileListEx(nullptr, &count);
    ASSERT_EQ(count, 4u);
    std::vector<FileListEntryEx> entries(count);
    f->GetFileListEx(entries.data(), &count);
    for (const FileListEntryEx& entry : entries) EXPECT_EQ(entry.factory, f);
    EXPECT_EQ(N(entries[1].path), dir + "rise_1.png");

    // Records for packing: every image entry, every mask entry, then each frame once.
    std::string info = WrittenText([f](IXMLDOMNode* node) { f->SaveImageInfo(node); });
    // Six records: look.png twice because the image list holds it twice, the resource image with
    // its empty path, the mask, and the two frames.
    const std::string records[] = {dir + "look.png", dir + "look.png", "", dir + "shade.png", dir + "rise_1.png",
                                   dir + "rise_2.png"};
    size_t at = 0;
    for (const std::string& path : records) {
        // The search resumes one character past the previous hit, so the second look.png needs a
        // record of its own and the order is checked too. The ASSERT must come before the
        // increment, since npos plus one would wrap to 0 and restart the search.
        at = info.find("<Image Filename=\"/media/" + path + "\"", at);
        ASSERT_NE(at, std::string::npos) << path << "\n" << info;
        ++at;
    }
    // Starting just past the sixth record's first character, this finds a seventh record if one
    // was written.
    EXPECT_EQ(info.find("<Image", at), std::string::npos) << info;

    // The entry names are the frame names.
    EXPECT_EQ(EntryNames(f), (std::vector<std::string>{dir + "rise_1.png", dir + "rise_2.png"}));
    IParticleFactoryClient* client = Client(f);
    // The 'x' is a marker: a partial or truncated copy would overwrite it.
    WCHAR small[4] = {u'x', 0, 0, 0};
    EXPECT_EQ(client->GetImageEntryName(small, 4, 0), E_FAIL);  // does not fit: nothing written
    EXPECT_EQ(small[0], u'x');
    // Further refusals: no capacity, an index below 0, index 2 when two frames allow just 0 and 1,
    // and no buffer.
    EXPECT_EQ(client->GetImageEntryName(small, 0, 0), E_FAIL);
    EXPECT_EQ(client->GetImageEntryName(small, 4, -1), E_FAIL);
    EXPECT_EQ(client->GetImageEntryName(small, 4, 2), E_FAIL);
    EXPECT_EQ(client->GetImageEntryName(nullptr, 4, 0), E_FAIL);
}

TEST_F(BubbleFilesTest, FramePathsAndMaskImagesResolveThroughTheMediaFolder) {
    const fs::path project = root / "project";
    WritePng(project / "fall_1.png", 0xFF336699u);
    WritePng(project / "mask.png", 0xFF000000u);
    host.SetMediaFolder(u"/media/");
    CParticleBubbleFactory* f = AsBubble(Bubble());
    // The marker "x" must survive the failing calls below; it is checked once after all of them.
    WCHAR out[ZOR_MAX_PATH] = u"x";
    EXPECT_EQ(f->ResolveFramePath(nullptr, u"a.png"), 0);
    EXPECT_EQ(f->ResolveFramePath(out, nullptr), 0);
    EXPECT_EQ(f->ResolveFramePathOrArchive(out, nullptr), 0);
    // No mask image has been added yet, so even index 0 is out of range.
    EXPECT_EQ(f->GetMaskImageFilePath(out, 0), 0);
    EXPECT_STREQ(N(out).c_str(), "x");
    const WString existing = W(project / "fall_1.png");
    // A file that exists where it is stored keeps its path, whatever the media folder is.
    ASSERT_EQ(f->ResolveFramePath(out, existing.c_str()), 1);
    EXPECT_EQ(N(out), N(existing.c_str()));
    // For a missing file the folder is dropped and the file name is appended to the media folder.
    // The result is 1 although the test put no file there, so success does not mean that the file
    // exists.
    ASSERT_EQ(f->ResolveFramePath(out, W(root / "gone" / "fall_2.png").c_str()), 1);
    EXPECT_EQ(N(out), "/media/fall_2.png");
    // Without an archive the fallback is the (empty) archive name.
    ASSERT_EQ(f->ResolveFramePathOrArchive(out, u"fall_2.png"), 1);
    EXPECT_EQ(N(out), "");
    // An existing file takes precedence over the archive fallback.
    ASSERT_EQ(f->ResolveFramePathOrArchive(out, existing.c_str()), 1);
    EXPECT_EQ(N(out), N(existing.c_str()));
    // Masks follow the same rule as frames: the stored location wins while the file is there.
    AddWide(f, "AddMaskImagW", project / "mask.png");
    ASSERT_EQ(f->GetMaskImageFilePath(out, 0), 1);
    EXPECT_EQ(N(out), (project / "mask.png").string());
}

TEST_F(BubbleFilesTest, ReplaceFilesChainsImagesAndStopsFramesAtTheFirstMatch) {
    // The same frame names exist in all three folders, so every path a relink can produce points
    // to a real file.
    const fs::path a = root / "a", b = root / "b", c = root / "c";
    for (const fs::path& dir : {a, b, c})
        for (const char* name : {"drop_1.png", "drop_2.png"}) WritePng(dir / name, 0xFF00FF00u);
    WritePng(a / "look.png", 0xFF0000FFu);
    IParticleFactory2* f = Bubble();
    SetSequence(f, a / "drop_1.png");
    AddWide(f, "AddImageW", a / "look.png");
    host.SetFrameDurationMs(40);
    f->Update(0);  // the frames in use are built

    auto entry = [](const fs::path& from, const fs::path& to) {
        FileReplaceEntry e;
        CopyPath260(e.oldPath, W(from));
        CopyPath260(e.newPath, W(to));
        return e;
    };
    // The rows form chains: the new path of one row is the old path of the next. Whether a path
    // ends in b or c therefore shows if matching went on after the first hit.
    FileReplaceEntry list[] = {entry(a / "drop_1.png", b / "drop_1.png"), entry(b / "drop_1.png", c / "drop_1.png"),
                               entry(a / "look.png", b / "look.png"), entry(b / "look.png", c / "look.png")};
    f->ReplaceFiles(list, 4);
    // drop_1.png matches the first row and stops in b, though the second row would take it to c.
    // drop_2.png matches no row and stays in a.
    EXPECT_EQ(EntryNames(f), (std::vector<std::string>{(b / "drop_1.png").string(), (a / "drop_2.png").string()}));
    // The image runs through the whole list: a to b by the third row, then b to c by the fourth.
    EXPECT_EQ(N(Client(f)->GetImagePath(0)), (c / "look.png").string());
    char animation[260] = {0};
    ASSERT_TRUE(f->GetValue("AnimationImage", animation));
    EXPECT_EQ(std::string(animation), (b / "drop_1.png").string());
    // The frames already built by Update are relinked too, without another Update in between.
    EXPECT_EQ(N(AsBubble(f)->Sequence().FramesInUse()[0].c_str()), (b / "drop_1.png").string());
    // A null list is ignored even with a count of 4.
    f->ReplaceFiles(nullptr, 4);
    EXPECT_EQ(EntryNames(f).size(), 2u);
}

// The host's packing: every file copied into the package's folder and
// relinked there, the settings saved, the folder moved, the document loaded
// with the moved folder as the media folder.
TEST_F(BubbleFilesTest, PackedProjectMovedElsewhereFindsEveryFrame) {
    // Feature level 2 stores the frame names, level 1 only the first path.
    for (float level : {2.0f, 1.0f}) {
        SCOPED_TRACE(level);
        // Separates the folders and factory ids of the two passes, which share one root and one
        // host.
        const std::string tag = level > 1.5f ? "2" : "1";
        const fs::path project = root / ("project" + tag), package = root / ("package" + tag),
                       moved = root / ("elsewhere" + tag);
        const char* frames[] = {"leaf_01.png", "leaf_02.png", "leaf_03.png"};
        for (const char* name : frames) WritePng(project / name, 0xFF20A040u);
        host.SetFeatureLevel(level);
        host.SetFrameDurationMs(40);
        // Needed for the second pass, because the first leaves the media folder set to its own
        // moved folder.
        host.SetMediaFolder(u"");
        IParticleFactory2* f = Bubble(("Packed" + tag).c_str());
        SetSequence(f, project / frames[0]);

        std::vector<std::string> packed = List(f, true);
        ASSERT_EQ(packed.size(), 3u);
        fs::create_directories(package);
        std::vector<FileReplaceEntry> relink;
        for (const std::string& path : packed) {
            // Files are flattened to their bare names. copy_file throws if the target exists, so
            // the listed names must differ from one another.
            const fs::path target = package / fs::path(path).filename();
            fs::copy_file(path, target);
            FileReplaceEntry e;
            CopyPath260(e.oldPath, W(path));
            CopyPath260(e.newPath, W(target));
            relink.push_back(e);
        }
        f->ReplaceFiles(relink.data(), static_cast<u32>(relink.size()));
        for (const std::string& name : EntryNames(f)) EXPECT_EQ(fs::path(name).parent_path(), package);
        // Saved after the relink, so the document refers to the package folder and not to the
        // project.
        const std::string document = SavedSettings(f);

        // After these two steps neither the project's nor the package's paths exist, which leaves
        // the media folder as the way to the frames.
        fs::rename(package, moved);
        fs::remove_all(project);
        // The trailing slash matters, because the file name is appended directly, as in "/media/"
        // plus "fall_2.png". The folder has to be set before the load.
        host.SetMediaFolder(W(moved.string() + "/").c_str());
        // A second factory starts without the first one's frames, so whatever it finds comes from
        // the document and the media folder.
        IParticleFactory2* g = Bubble(("Loaded" + tag).c_str());
        LoadSettingsText(g, document);
        std::vector<std::string> names = EntryNames(g);
        ASSERT_EQ(names.size(), 3u);
        for (const std::string& name : names) EXPECT_TRUE(fs::exists(name)) << name;
        for (const std::string& path : List(g, true)) EXPECT_TRUE(fs::exists(path)) << path;
        // Each frame in use loads from the moved folder.
        g->Update(0);
        CFrameStrip& sequence = AsBubble(g)->Sequence();
        ASSERT_EQ(sequence.FramesInUse().size(), 3u);
        for (int j = 0; j < 3; ++j) {
            bool owned = false;
            CImageHolder* image = sequence.AcquireFrame(j, &owned);
            ASSERT_NE(image, nullptr) << j;
            EXPECT_EQ(image->GetWidth(), 2);
            // AcquireFrame reports through owned whether the caller has to give the image back.
            // Otherwise the sequence keeps it, and releasing it here would take it away from its
            // holder.
            if (owned) host.ReleaseImage(image);
        }
    }
}

// An archive sequence lists its entries as the Part's lists do, and the
// archive itself, which is what a packed project must carry.
TEST_F(BubbleFilesTest, AnArchiveSequenceListsItsArchive) {
    const fs::path project = root / "zipped";
    fs::create_directories(project);
    ZipMaker zip;
    zip.Add("fall_1.png", ZipMaker::Png(4, 4, 0xFFFF0000u)).Add("fall_2.png", ZipMaker::Png(4, 4, 0xFF0000FFu));
    ASSERT_TRUE(zip.Write((project / "frames.zip").string()));
    host.SetMediaFolder(W(project.string() + "/").c_str());
    IParticleFactory2* f = Bubble();
    WString path = W(project / "fall_7.png");  // no such file: the archive's entries
    ASSERT_TRUE(f->SetData("SetAnimationImageW", const_cast<WCHAR*>(path.c_str())));
    // Entries of an archive are named without a folder, unlike frames that are files of their own.
    ASSERT_EQ(EntryNames(f), (std::vector<std::string>{"fall_1.png", "fall_2.png"}));
    std::vector<std::string> listed = List(f, false);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "frames.zip"), listed.end());
    // The packing list gives the archive's full path, where the plain list above has the bare
    // name; a copy needs a path that can be opened.
    std::vector<std::string> packed = List(f, true);
    const std::string archive = (project / "frames.zip").string();
    EXPECT_NE(std::find(packed.begin(), packed.end(), archive), packed.end());
    std::string info = WrittenText([f](IXMLDOMNode* node) { f->SaveImageInfo(node); });
    EXPECT_NE(info.find("frames.zip"), std::string::npos) << info;
}

TEST_F(BubbleFilesTest, FrameSizeComesFromTheHostAtConstruction) {
    ServeImage(u"/img/look.png", 4, 4, 0xFFFFFFFFu);
    // Set before the factory is made, because the size is read at construction.
    host.SetFrameSize(320, 200);
    IParticleFactory2* f = Bubble();
    ASSERT_TRUE(f->SetData("AddImageW", const_cast<WCHAR*>(u"/img/look.png")));
    // The count is taken after the image has loaded, so the checks below see reloads alone.
    // Repeating 320 x 200 changes nothing, while 640 x 400 reloads the one image.
    const int loads = host.Images().LoadedCount();
    f->SetOutputSize(0, 320, 200);
    EXPECT_EQ(host.Images().LoadedCount(), loads);
    f->SetOutputSize(0, 640, 400);
    EXPECT_EQ(host.Images().LoadedCount(), loads + 1);
    // A host that reports no size counts as 720 x 480.
    host.SetFrameSize(0, 0);
    IParticleFactory2* g = Bubble("Small");
    ASSERT_TRUE(g->SetData("AddImageW", const_cast<WCHAR*>(u"/img/look.png")));
    const int again = host.Images().LoadedCount();
    // No reload at 720 x 480 shows that the factory already held that size.
    g->SetOutputSize(0, 720, 480);
    EXPECT_EQ(host.Images().LoadedCount(), again);
}

// A factory whose own fade value is below 0 loads the default in its place.
TEST_F(BubbleFilesTest, NegativeOwnFadesTakeTheDefaultsOnLoad) {
    // Both values differ from the defaults of 0.2 and 0.8, so each result shows where it came
    // from.
    const std::string text =
        "<Particle><ParticleAttribExt FadeInEnd=\"0.300000\" FadeOutStart=\"0.600000\"/></Particle>";
    for (const char* kind : {"Bubble", "Lightning"}) {
        IParticleFactory2* plain = CreateAttachedFactory(emitter, kind, "Plain");
        LoadSettingsText(plain, text);
        EXPECT_FLOAT_EQ(GetFloat(plain, "FadeInEnd"), 0.3f) << kind;
        EXPECT_FLOAT_EQ(GetFloat(plain, "FadeOutStart"), 0.6f) << kind;

        IParticleFactory2* negative = CreateAttachedFactory(emitter, kind, "Negative");
        // The check is made per value: FadeInEnd falls back to 0.2, while FadeOutStart still takes
        // 0.6 from the document.
        SetFloat(negative, "FadeInEnd", -1.0f);
        LoadSettingsText(negative, text);
        EXPECT_FLOAT_EQ(GetFloat(negative, "FadeInEnd"), 0.2f) << kind;
        EXPECT_FLOAT_EQ(GetFloat(negative, "FadeOutStart"), 0.6f) << kind;
        // The previous load left FadeInEnd at 0.2, which is no longer negative, so this load
        // accepts 0.3 for it. Now FadeOutStart is the negative one and becomes 0.8.
        SetFloat(negative, "FadeOutStart", -0.5f);
        LoadSettingsText(negative, text);
        EXPECT_FLOAT_EQ(GetFloat(negative, "FadeInEnd"), 0.3f) << kind;
        EXPECT_FLOAT_EQ(GetFloat(negative, "FadeOutStart"), 0.8f) << kind;
    }
}

}  // namespace

// The loader's word on whether a library is the terrain module built with
// this flyover (ModuleLibrary::builtModule), which alone lets the host read a
// view's camera. It must hold for the module however it was stripped, and
// for no copy whose build identity differs or is missing. The copies differ
// from the module in the identity alone: the bytes that the linker wrote
// (ELF: the build-id note's descriptor after its owner "GNU"; the DLL: the
// CodeView record's signature and age after its "RSDS"), found in the file.
// The tests run from the build's program folder (the module's), in the
// Windows build under wine; their altered copies go into a folder there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loader/built_module.h"
#include "loader/module_loader.h"

namespace flyover {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Where the compiled-in identity lies in `bytes`; npos when it is not there.
std::size_t IdentityAt(const std::string& bytes) {
    const std::string id(reinterpret_cast<const char*>(kBuiltModuleId), kBuiltModuleIdSize);
    return bytes.find(id);
}

bool IsBuilt(const fs::path& path) {
    ModuleLibrary library;
    std::string error;
    EXPECT_TRUE(library.Open(path.string(), error)) << error;
    return library.builtModule();
}

class ModuleIdentityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(scratch);
        module = ReadBytes(TERRAINVIEW_MODULE);
        ASSERT_FALSE(module.empty());
        at = IdentityAt(module);
        ASSERT_NE(at, std::string::npos) << "the module does not hold the compiled-in identity";
        ASSERT_GE(at, 4U);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    // The module with the bytes at `offset` replaced by `bytes`.
    fs::path Altered(const std::string& name, std::size_t offset, const std::string& bytes) const {
        std::string copy = module;
        copy.replace(offset, bytes.size(), bytes);
        const fs::path path = fs::absolute(scratch / name);
        WriteBytes(path, copy);
        return path;
    }

    // In the build's own folder, one per test: the tests run side by side.
    const fs::path scratch =
        fs::current_path() / (std::string("identity_") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string module;
    std::size_t at = 0;
};

TEST_F(ModuleIdentityTest, TheIdentityFollowsTheLinkersMarker) {
    const std::string marker = module.substr(at - 4, 4);
    EXPECT_TRUE(marker == std::string("GNU\0", 4) || marker == "RSDS") << marker;
    EXPECT_EQ(IdentityAt(module.substr(at + 1)), std::string::npos) << "the identity shows twice";
}

TEST_F(ModuleIdentityTest, OnlyTheModuleHoweverStrippedIsTheBuiltOne) {
    std::string otherId = module.substr(at, 1);
    otherId[0] = static_cast<char>(otherId[0] ^ 0x01);
    struct Case {
        const char* what;
        fs::path path;
        bool built;
    };
    std::vector<Case> cases = {
        {"the module as built", fs::absolute(TERRAINVIEW_MODULE), true},
        {"stripped of everything it can lose (strip --strip-all)",
         fs::absolute(STRIPPED_ALL_MODULE), true},
        {"stripped of debug information (strip --strip-debug)", fs::absolute(STRIPPED_DEBUG_MODULE),
         true},
        {"another build identity", Altered(std::string("other_id_") + MODULE_NAME, at, otherId),
         false},
        {"no build identity (its marker overwritten)",
         Altered(std::string("no_id_") + MODULE_NAME, at - 4, "XXXX"), false},
    };
#ifdef OTHER_MODULE
    cases.push_back({"another library with a GetClass", fs::absolute(OTHER_MODULE), false});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsBuilt(c.path), c.built) << c.path;
    }
}

TEST_F(ModuleIdentityTest, StrippedCopiesAreSmallerButKeepTheIdentity) {
    for (const char* path : {STRIPPED_ALL_MODULE, STRIPPED_DEBUG_MODULE}) {
        SCOPED_TRACE(path);
        const std::string stripped = ReadBytes(path);
        EXPECT_LE(stripped.size(), module.size());
        EXPECT_NE(IdentityAt(stripped), std::string::npos);
    }
#ifndef _WIN32
    // The Windows build strips its DLL as it links it, so there the module
    // itself is the stripped case; here the copy must have lost something.
    EXPECT_LT(ReadBytes(STRIPPED_ALL_MODULE).size(), module.size());
#endif
}

}  // namespace
}  // namespace flyover

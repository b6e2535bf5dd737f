#pragma once
// Small helpers shared by the test suites: fixture paths, whole-file reads and
// temporary folders that remove themselves.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace TestSupport
{

// tests/<part>/data/<name>, rooted at BREV_TEST_DATA (set by CTest).
inline std::filesystem::path FixturePath(const std::string& part, const std::string& name)
{
    const char* root = std::getenv("BREV_TEST_DATA");
    return std::filesystem::path(root != nullptr ? root : "tests") / part / "data" / name;
}

inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fresh folder below /tmp, removed with everything in it when the object goes.
struct TempDir
{
    std::filesystem::path path;
    explicit TempDir(const char* prefix = "brev-test")
    {
        std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
        if (mkdtemp(tmpl.data()) != nullptr)
            path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

} // namespace TestSupport

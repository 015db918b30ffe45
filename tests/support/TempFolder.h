#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when the
// test ends. Also small helpers to put bytes into files and read them back.
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <system_error>

namespace TestSupport {

class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = base / ("ostrel-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                m_path = candidate;
                return;
            }
        }
    }
    ~TempFolder()
    {
        std::error_code error;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path() const { return m_path.string(); }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Number of entries in a folder, to show that no temporary file was left behind.
inline size_t CountEntries(const std::string& folder)
{
    size_t count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

// Every entry below folder, by its path relative to folder: a file with its bytes, a folder
// with its name followed by '/' and no bytes. Shows in one comparison that a folder holds what
// it held before and nothing else (no temporary, no new file, no new folder).
inline std::map<std::string, std::string> ReadTree(const std::string& folder)
{
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = std::filesystem::relative(it->path(), folder).string();
        if (it->is_directory())
            tree[name + "/"] = "";
        else
            tree[name] = ReadBytes(it->path().string());
    }
    return tree;
}

} // namespace TestSupport

#pragma once
// A fresh result folder for one test or benchmark: "tess-<tag>-XXXXXX" under
// the system's temporary folder, with its "tmp" folder for the run files,
// removed with everything in it at the end.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tess_test {

class ScratchResultFolder {
public:
    explicit ScratchResultFolder(const std::string& tag)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / ("tess-" + tag + "-XXXXXX")).string();
        if (char* made = ::mkdtemp(pattern.data())) {
            m_path = made;
            std::filesystem::create_directory(m_path / "tmp");
        }
    }
    ~ScratchResultFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchResultFolder(const ScratchResultFolder&) = delete;
    ScratchResultFolder& operator=(const ScratchResultFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path tmp() const { return m_path / "tmp"; }

private:
    std::filesystem::path m_path;
};

} // namespace tess_test

#pragma once
// Folders that refuse a save as a user's full disk or read-only medium does. The tests run as
// root, which writes through permission bits, so only a file system mounted over the folder
// makes it refuse: a tmpfs of a few pages filled to the last byte, or the folder bound onto
// itself read-only. The mount goes with the object.
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace TestSupport {

class RefusingFolder {
public:
    enum Kind { kFull, kReadOnly };

    RefusingFolder() = default;
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;
    ~RefusingFolder()
    {
        if (!where_.empty())
            ::umount2(where_.c_str(), MNT_DETACH);
    }

    // Empty when this process may mount here; else why not, for the tests that need a refusing
    // folder to say when they skip (a container without the right to mount).
    static const std::string& WhyMountsAreRefused()
    {
        static const std::string why = [] {
            char probe[] = "/tmp/ostrel-mount-probe-XXXXXX";
            if (!::mkdtemp(probe))
                return std::string("no folder to probe mounting in: ") + std::strerror(errno);
            std::string result;
            if (::mount("tmpfs", probe, "tmpfs", 0, "size=4k") != 0)
                result = std::string("mounting a tmpfs is refused here: ") + std::strerror(errno);
            else
                ::umount2(probe, MNT_DETACH);
            ::rmdir(probe);
            return result;
        }();
        return why;
    }

    // Makes folder (which must not exist yet) and mounts it; false when that failed.
    bool Make(Kind kind, const std::string& folder)
    {
        std::error_code error;
        if (!std::filesystem::create_directory(folder, error))
            return false;
        if (kind == kFull) {
            if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
                return false;
            where_ = folder;
            std::ofstream filler(folder + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            for (int i = 0; i < 1000 && filler.write(block.data(), block.size()); ++i)
                filler.flush();
            filler.close();
            // Full once one more page cannot be written.
            std::ofstream probe(folder + "/probe", std::ios::binary);
            probe << std::string(4096, 'y');
            probe.close();
            return probe.fail();
        }
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        where_ = folder;
        return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string where_;
};

} // namespace TestSupport

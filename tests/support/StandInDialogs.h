#pragma once
// Stand-in programs for the desktop's dialogs (zenity, kdialog): while an instance lives, PATH
// holds only its folder of stand-ins, so the code under test finds them and nothing else. Each
// stand-in records its argument vector, then runs its scripted body: printing a scripted answer
// and exiting with a scripted status, or any shell text.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace TestSupport {

class StandInDialogs {
public:
    // One call's answer: bytes printed exactly as given, then the exit status.
    struct Answer {
        std::string output;
        int status = 0;
        // Seconds the stand-in waits before it answers (a user taking time).
        double delaySeconds = 0;
    };

    StandInDialogs()
    {
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        m_bin = m_folder.File("bin");
        std::filesystem::create_directory(m_bin);
        ::setenv("PATH", m_bin.c_str(), 1);
    }
    ~StandInDialogs() { ::setenv("PATH", m_oldPath.c_str(), 1); }
    StandInDialogs(const StandInDialogs&) = delete;
    StandInDialogs& operator=(const StandInDialogs&) = delete;

    // A program that records its arguments and then runs body (sh). Replacing a program keeps
    // what the earlier one recorded.
    void AddProgram(const std::string& name, const std::string& body)
    {
        const std::string file = m_bin + "/" + name;
        std::ofstream out(file);
        out << "#!/bin/sh\n"
            << "n=$(/bin/cat '" << Record(name, "calls") << "' 2>/dev/null || echo 0)\n"
            << "n=$((n + 1))\n"
            << "echo $n > '" << Record(name, "calls") << "'\n"
            << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << ArgsFile(name) << "'\n"
            << "printf -- '--\\n' >> '" << ArgsFile(name) << "'\n"
            << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << Record(name, "argv") << ".'$n\n"
            << body << "\n";
        out.close();
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }

    // A program that gives the answers in turn, one per call; the last one repeats.
    void AddAnswering(const std::string& name, const std::vector<Answer>& answers)
    {
        for (size_t i = 0; i < answers.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            WriteBytes(Record(name, "out." + n), answers[i].output);
            WriteBytes(Record(name, "status." + n), std::to_string(answers[i].status));
            WriteBytes(Record(name, "delay." + n), std::to_string(answers[i].delaySeconds));
        }
        const std::string last = std::to_string(answers.empty() ? 1 : answers.size());
        AddProgram(name, "i=$n; [ $i -gt " + last + " ] && i=" + last + "\n"
                         "/bin/sleep $(/bin/cat '" + Record(name, "delay.") + "'$i)\n"
                         "/bin/cat '" + Record(name, "out.") + "'$i\n"
                         "exit $(/bin/cat '" + Record(name, "status.") + "'$i)");
    }
    void AddAnswering(const std::string& name, const Answer& answer) { AddAnswering(name, std::vector<Answer>{answer}); }

    // Every call's arguments, one per line, each call ended by a line "--".
    std::string ArgsFile(const std::string& name) const { return m_folder.File(name + ".args"); }
    std::string Args(const std::string& name) const { return ReadBytes(ArgsFile(name)); }

    // The exact argument vectors of the calls so far, in order (argv[0] left out).
    std::vector<std::vector<std::string>> Calls(const std::string& name) const
    {
        std::vector<std::vector<std::string>> calls;
        for (int n = 1;; ++n) {
            const std::string file = Record(name, "argv." + std::to_string(n));
            if (!std::filesystem::exists(file))
                return calls;
            const std::string bytes = ReadBytes(file);
            std::vector<std::string> argv;
            for (size_t start = 0; start < bytes.size();) {
                const size_t end = bytes.find('\0', start);
                argv.push_back(bytes.substr(start, end - start));
                start = end + 1;
            }
            calls.push_back(argv);
        }
    }

    const TempFolder& Folder() const { return m_folder; }

private:
    std::string Record(const std::string& name, const std::string& what) const
    {
        return m_folder.File(name + "." + what);
    }

    TempFolder m_folder;
    std::string m_bin;
    std::string m_oldPath;
};

} // namespace TestSupport

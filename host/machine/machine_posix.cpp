/*
 * Builds the machine's facts from two text files, uname and the thread library; a source that
 * fails leaves its fact empty (or 0 cores) and the others are still gathered.
 */
#include <sys/utsname.h>

#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "machine/machine.h"

namespace flyover {
namespace {

// The value of the first "KEY<blanks>: value" line of /proc/cpuinfo whose
// key is one of `keys`, in the order given.
std::string CpuInfoValue(std::initializer_list<std::string_view> keys) {
    // The file is read again from its start for each key, so an earlier key wins wherever its line
    // stands.
    for (const std::string_view key : keys) {
        std::ifstream file("/proc/cpuinfo");
        std::string line;
        while (std::getline(file, line)) {
            const std::size_t colon = line.find(':');
            // The prefix test also keeps `colon - 1` below from wrapping: a line that begins with
            // a key has its colon after it.
            if (colon == std::string::npos || line.compare(0, key.size(), key) != 0) {
                continue;
            }
            const std::size_t start = line.find_first_not_of(" \t", colon + 1);
            // Cuts the blanks before the colon so that only a whole key matches: in "model name\t:
            // X" the colon is at 11 and the last key character at 9, which gives 10 characters.
            const std::string name = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
            if (name == key && start != std::string::npos) {
                return line.substr(start);
            }
        }
    }
    return "";
}

// PRETTY_NAME of /etc/os-release, without its quotes.
std::string Distribution() {
    std::ifstream file("/etc/os-release");
    std::string line;
    constexpr std::string_view kKey = "PRETTY_NAME=";
    while (std::getline(file, line)) {
        if (line.compare(0, kKey.size(), kKey) != 0) {
            continue;
        }
        std::string value = line.substr(kKey.size());
        // Strips only a matching pair; the size test keeps a lone quote from counting as both
        // ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return "";
}

}  // namespace

MachineFacts DescribeMachine() {
    MachineFacts facts;
    // x86 names its model; ARM and others name the hardware or the processor.
    facts.processor = CpuInfoValue({"model name", "Hardware", "Processor", "cpu model"});
    facts.cores = std::thread::hardware_concurrency();
    struct utsname names {};
    std::string kernel;
    if (uname(&names) == 0) {
        kernel = std::string(names.sysname) + " " + names.release + " " + names.machine;
    }
    const std::string distribution = Distribution();
    facts.system = distribution.empty() ? kernel
                   : kernel.empty()     ? distribution
                                        : distribution + ", " + kernel;
    return facts;
}

}  // namespace flyover

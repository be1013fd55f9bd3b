/*
 * Reads the processor's and the system's names from the registry; a value that cannot be read
 * becomes an empty string, and the other facts are still gathered.
 */
#include <windows.h>

#include <string>
#include <thread>

#include "machine/machine.h"

namespace flyover {
namespace {

// A string value under HKEY_LOCAL_MACHINE, or "" when there is none.
std::string MachineValue(const char* key, const char* name) {
    char value[256];
    DWORD size = sizeof value;
    // RegGetValueA null-terminates the string itself; one that needs more than 256 bytes,
    // terminator included, fails and counts as none.
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return "";
    }
    return value;
}

}  // namespace

MachineFacts DescribeMachine() {
    MachineFacts facts;
    // For an empty or all-blank name the search below gives npos, and the erase leaves an empty
    // string.
    facts.processor =
        MachineValue("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString");
    // Leading blanks pad some processors' names.
    facts.processor.erase(0, facts.processor.find_first_not_of(' '));
    facts.cores = std::thread::hardware_concurrency();
    const char* version = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    const std::string product = MachineValue(version, "ProductName");
    const std::string build = MachineValue(version, "CurrentBuild");
    facts.system = product.empty() ? "Windows" : product;
    if (!build.empty()) {
        facts.system += ", build " + build;
    }
    return facts;
}

}  // namespace flyover

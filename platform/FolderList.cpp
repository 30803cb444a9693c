/*
 * Lists one folder without descending into it. An empty folder string means the current directory,
 * and a listing error ends the loop with the names gathered so far.
 */
#include "FolderList.h"

#include <filesystem>
#include <system_error>

#include "WideString.h"

std::vector<WString> ListMatchingFiles(const WCHAR* folder, const WString& prefix, const WString& suffix) {
    std::vector<WString> names;
    if (!folder) return names;
    std::string narrow = WideToUtf8String(folder);
    if (narrow.empty()) narrow = ".";
    std::error_code error;
    std::filesystem::directory_iterator it(narrow, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (!it->is_regular_file(kindError)) continue;
        WString name = Utf8ToWideString(it->path().filename().string().c_str());
        // Keeps prefix and suffix from overlapping ("ab" and "bc" do not fit "abc") and the
        // subtraction below from wrapping.
        if (name.size() < prefix.size() + suffix.size()) continue;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        names.push_back(name);
    }
    return names;
}

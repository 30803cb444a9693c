#include "DialogView.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <thread>

#include "Sinks.h"

namespace {

struct ViewModule {
    bool tried = false;
    const DialogViewApi* api = nullptr;
    std::string path;  // empty: beside this code
    std::thread::id thread;  // GTK's: the one that loaded the view
};

ViewModule& View() {
    static ViewModule v;
    return v;
}

std::string DefaultViewPath() {
    Dl_info info = {};
    if (!dladdr(reinterpret_cast<void*>(&LoadDialogView), &info) || !info.dli_fname) return std::string();
    std::string self = info.dli_fname;
    size_t slash = self.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    return folder + "/" + kDialogViewModuleName;
}

// GTK is driven from its own thread only: a box asked for on another thread
// goes where a box goes without a view.
void ViewMessageBox(const char* text) {
    const ViewModule& v = View();
    if (v.api && std::this_thread::get_id() == v.thread) {
        v.api->messageBox(text);
    } else {
        std::fputs(text, stderr);
        std::fputc('\n', stderr);
    }
}

}  // namespace

const DialogViewApi* LoadDialogView() {
    ViewModule& v = View();
    if (v.tried) return v.api;
    v.tried = true;
    std::string path = v.path.empty() ? DefaultViewPath() : v.path;
    if (path.empty()) return nullptr;
    // Never unloaded: GTK cannot be, and its signal handlers point into it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) return nullptr;
    auto open = reinterpret_cast<ZorDialogViewOpenFn>(dlsym(handle, "ZorDialogViewOpen"));
    const DialogViewApi* api = open ? open(kDialogViewVersion) : nullptr;
    if (!api || api->version != kDialogViewVersion || !api->createView) {
        dlclose(handle);
        return nullptr;
    }
    v.api = api;
    v.thread = std::this_thread::get_id();
    SetMessageBoxFallback(&ViewMessageBox);
    return api;
}

const DialogViewApi* ActiveDialogView() { return View().api; }

void SetDialogViewModulePath(const char* path) {
    ViewModule& v = View();
    v.path = path ? path : "";
    v.tried = false;
    v.api = nullptr;
    SetMessageBoxFallback(nullptr);
}

// Shared pieces of the dialog tests: a host window that counts repaints and
// a file chooser answered by the test.
#pragma once

#include <string>

#include "Dialog.h"
#include "ZorWindow.h"

class CountingHostWindow : public CWnd {
public:
    void Invalidate(BOOL erase = TRUE) override {
        ++invalidations;
        lastErase = erase;
    }
    int invalidations = 0;
    BOOL lastErase = TRUE;
};

// While it lives the file chooser answers IDOK with path (or IDCANCEL when
// path is empty) and records the request.
class FileChoice {
public:
    explicit FileChoice(std::string chosen) : path(std::move(chosen)) { SetFileDialogResponder(&Answer, this); }
    ~FileChoice() { SetFileDialogResponder(nullptr, nullptr); }
    FileChoice(const FileChoice&) = delete;
    FileChoice& operator=(const FileChoice&) = delete;

    std::string path;
    FileDialogRequest request = {false, 0, "", nullptr};
    int asked = 0;

private:
    static int Answer(const FileDialogRequest& r, std::string* out, void* context) {
        FileChoice* self = static_cast<FileChoice*>(context);
        ++self->asked;
        self->request = r;
        if (self->path.empty()) return IDCANCEL;
        *out = self->path;
        return IDOK;
    }
};

// Runs one interface operation's body so that no exception leaves it: one
// that the body lets out (a failed allocation, above all) ends here and the
// operation answers the failure value it names.
#pragma once

template <class R, class F>
R GuardCall(R failure, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}
template <class F>
void GuardCall(F&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

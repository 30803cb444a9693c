// Where debugger output and message boxes go. Both default to stderr; tests
// and hosts may replace them. A null sink restores the default.
#pragma once

typedef void (*ZorTextSink)(const char* text);

void OutputDebugStringA(const char* text);
// Shows text to the user; the module only ever needs an OK box.
void MessageBoxA(const char* text);

// Formats like printf and sends the result to the debugger sink.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

void SetDebugOutputSink(ZorTextSink sink);
void SetMessageBoxSink(ZorTextSink sink);
// Where message boxes go when no sink is set (the dialog view's own boxes
// once it is loaded); null: stderr.
void SetMessageBoxFallback(ZorTextSink fallback);

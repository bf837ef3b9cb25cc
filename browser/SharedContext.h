#pragma once

// The GL context that every GL context of the web engine and of the page
// areas shares with. Qt makes it while the application object starts, and
// loading the GL driver for it takes most of that start; here it is made
// apart from the first window, so that window shows without waiting for it.

// Before the application object exists: sets the shared context, still
// empty, so that neither Qt nor the engine makes it as the application
// starts.
void DeferSharedContext();

// Once the application object exists: starts making the context on a
// worker thread (on X11, where Qt makes GL contexts on any thread) while the
// first window is built and shown; the worker first loads the icon engine
// plugin that window draws with, so that it does not wait behind the GL
// driver. Elsewhere, and where this is not called, the context is made at
// the engine's start.
void StartSharedContext();

// Before the engine's first use: the context is made, by the worker (waited
// for) or here. Where it cannot be made, the engine starts as it does when
// Qt cannot make it.
void FinishSharedContext();

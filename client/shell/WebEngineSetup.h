#pragma once
// The embedded browser's switches, set before the application object exists (the engine reads them from
// QTWEBENGINE_CHROMIUM_FLAGS when it starts). Switches already in the variable are kept; these are added.
//
// All pages (login banner, hall page, registration, pop-ups) share the default profile, so one network
// process and one renderer serve them. The switches keep the engine from starting what a desktop client
// with a few pages of its own platform does not use:
//   --renderer-process-limit=1          every page in one renderer process
//   --disable-features=SpareRendererForSitePerProcess,BackForwardCache,...
//                                       no renderer kept started "for the next page", no pages kept alive for
//                                       going back, no translation, media routing or hint downloads
//   --js-flags=--max-old-space-size=64  caps the script heap of the pages (small pages of our own)
//   --no-unsandboxed-zygote             no second zygote kept for GPU/utility processes (they are launched
//                                       directly when needed); renderers still fork from the sandboxed zygote
// The process sandbox stays as it is (no --single-process / --no-zygote).
// When the switches hold --disable-gpu (set by the user or the machine's start script), web views are also
// composed by Qt Quick's software renderer (QT_QUICK_BACKEND=software, unless the variable is already set).
void ConfigureWebEngine();

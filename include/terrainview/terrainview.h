// terrainview: the host author's manual, and the one header to include.
//
// The module is a shared library (libterrainview.so.1, terrainview.dll) whose
// only export is GetClass. A host loads it, looks GetClass up by name (C
// linkage, C calling convention, no arguments) and drives the ViewObject it
// returns:
//
//   1. GetClass() creates a view, or returns null when memory is short. The
//      construction seeds the module's random source from the clock (see the
//      hooks below) and picks the palette band the view paints.
//   2. Start(frame) hands over the frame buffer (frame.h: kScreenWidth x
//      kScreenHeight palette indices, stored bottom-up), builds a landscape
//      and puts the camera at rest. The buffer stays the host's and must stay
//      valid while the view renders. Start may be called again for a new
//      landscape.
//   3. Per frame: Render(), show the buffer with the host's palette, then
//      Step(turn, speed) or StepIdle().
//   4. delete the view through its virtual destructor, before the library is
//      unloaded.
// A host that answers the hooks (host_hooks.h) checks first, with
// TerrainViewHostHooksExported() (hook_check.h, included on its own), that
// the module will find them: a hook the executable does not export is
// silently not used.
// Every call comes from one thread; the random source is shared by all views.
//
// The headers, each with its contract at the top:
//   frame.h        the frame buffer's dimensions and layout
//   view_object.h  ViewObject: the operation table and the base members
//   get_class.h    GetClass and the type a host looks it up as
//   host_hooks.h   how a host supplies the clock and the arrow keys, and the
//                  key codes it is asked about
//   view_state.h   the terrain view's layout, written once: its camera and
//                  palette band, read with ReadFlightState
// and two not included here, which a host includes where it wants them:
//   hook_check.h   whether the executable exports the hooks, as the module
//                  will look for them (C and C++; it asks the operating
//                  system, so it brings <dlfcn.h> or <windows.h> with it)
//   view_c.h       for hosts in C: the view object and its operation table
//                  as C structs
// Nothing included here includes an operating-system header.
// The version of the module these headers describe is the project's, e.g.
// `pkg-config --modversion terrainview`; the major number is the library's
// SONAME, raised whenever a host built for the old one would break.
#pragma once

#include "terrainview/frame.h"
#include "terrainview/get_class.h"
#include "terrainview/host_hooks.h"
#include "terrainview/view_object.h"
#include "terrainview/view_state.h"

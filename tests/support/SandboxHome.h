#pragma once
#include <string>

// The home folder the tests of this binary run in: a fresh temporary folder, made before any
// ordinary static object and removed at exit, so the preset folder inside it starts empty and
// the user's own presets are never touched.
const std::string& sandboxHomePath();

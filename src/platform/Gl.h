#pragma once
// The one way the program reaches OpenGL: GLEW's declarations (which include the system GL
// headers). Nothing else includes a GL header directly.
#include <GL/glew.h>

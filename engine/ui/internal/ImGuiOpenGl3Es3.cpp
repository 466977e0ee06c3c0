// Compiles Dear ImGui's OpenGL3 back end (its source path comes from the build) as the GLES 3.0 variant.
// GL entry points still come from libepoxy, which dispatches to whichever context is current.
#include <epoxy/gl.h>

// epoxy declares every GL enum; the back end takes GL_POLYGON_MODE to mean glPolygonMode exists, which
// an ES context lacks.
#undef GL_POLYGON_MODE
// The back end's ES3 branch includes <GLES3/gl3.h>, whose prototypes would clash with epoxy's.
#define __gles2_gl3_h_ 1
#define IMGUI_IMPL_OPENGL_ES3

// The back end's names with external linkage, so this copy links beside the desktop one.
#define ImGui_ImplOpenGL3_Data ImGui_ImplOpenGL3Es3_Data
#define ImGui_ImplOpenGL3_Init ImGui_ImplOpenGL3Es3_Init
#define ImGui_ImplOpenGL3_Shutdown ImGui_ImplOpenGL3Es3_Shutdown
#define ImGui_ImplOpenGL3_NewFrame ImGui_ImplOpenGL3Es3_NewFrame
#define ImGui_ImplOpenGL3_RenderDrawData ImGui_ImplOpenGL3Es3_RenderDrawData
#define ImGui_ImplOpenGL3_CreateFontsTexture ImGui_ImplOpenGL3Es3_CreateFontsTexture
#define ImGui_ImplOpenGL3_DestroyFontsTexture ImGui_ImplOpenGL3Es3_DestroyFontsTexture
#define ImGui_ImplOpenGL3_CreateDeviceObjects ImGui_ImplOpenGL3Es3_CreateDeviceObjects
#define ImGui_ImplOpenGL3_DestroyDeviceObjects ImGui_ImplOpenGL3Es3_DestroyDeviceObjects

#include KORVANE_IMGUI_OPENGL3_SOURCE

// Checks the declarations the painter uses against the definitions above.
#include "engine/ui/internal/ImGuiOpenGl3Es3.h"

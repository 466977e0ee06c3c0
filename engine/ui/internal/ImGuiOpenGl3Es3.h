#pragma once
// Internal to engine/ui: Dear ImGui's OpenGL3 back end compiled a second time for GLES 3.0 (no
// glPolygonMode, no sampler objects, no base-vertex draws), beside the desktop GL one. Both link into one
// program; the painter picks the one whose profile the current context has. The functions are the back
// end's own, renamed.
struct ImDrawData;

bool ImGui_ImplOpenGL3Es3_Init(const char* glslVersion);
void ImGui_ImplOpenGL3Es3_Shutdown();
void ImGui_ImplOpenGL3Es3_NewFrame();
void ImGui_ImplOpenGL3Es3_RenderDrawData(ImDrawData* drawData);

/*
 * Opens a hidden window and makes its GL context current, so tests can draw and read pixels back.
 * A failed step leaves context null, so check ok() before any GL call.
 */
#pragma once
// An offscreen SDL window with a GL 3.3 core context for drawing tests.
#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdlib>

struct GlTestContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int width, height;

    GlTestContext(int w = 640, int h = 360) : width(w), height(h) {
        // The final 0 keeps a driver already set in the environment. SDL reads the variable in
        // SDL_Init, so it must be set first.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        // SDL applies these attributes when it creates the window and context, so they must come
        // before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("ui test", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) context = SDL_GL_CreateContext(window);
        if (context) {
            SDL_GL_MakeCurrent(window, context);
            glViewport(0, 0, w, h);
        }
    }
    ~GlTestContext() {
        // Tears down in reverse order, skipping whatever the constructor did not get to create.
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    bool ok() const { return context != nullptr; }
    void Clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Pixel at (x, y) with the origin at the bottom left, as GL reads.
    std::array<int, 4> Pixel(int x, int y) const {
        unsigned char p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
};

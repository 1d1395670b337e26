// The yardstick for start-up time and memory: a bare GLFW + ImGui window of the main
// window's size with ImGui's own font, drawn every 500 ms. With QM_REPORT_FIRST_FRAME set
// it prints "first frame" on stderr once its first frame is on screen, as the program does.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>

int main() {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(1060, 720, "bare window", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");
    using GlViewport = void (*)(int, int, int, int);
    using GlClearColor = void (*)(float, float, float, float);
    using GlClear = void (*)(unsigned int);
    auto gl_viewport = reinterpret_cast<GlViewport>(glfwGetProcAddress("glViewport"));
    auto gl_clear_color = reinterpret_cast<GlClearColor>(glfwGetProcAddress("glClearColor"));
    auto gl_clear = reinterpret_cast<GlClear>(glfwGetProcAddress("glClear"));
    const bool report = std::getenv("QM_REPORT_FIRST_FRAME") != nullptr;
    bool first = true;
    while (!glfwWindowShouldClose(window)) {
        if (first)
            glfwPollEvents();
        else
            glfwWaitEventsTimeout(0.5);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("bare", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextUnformatted("A bare window.");
        ImGui::End();
        ImGui::Render();
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        gl_viewport(0, 0, w, h);
        gl_clear_color(0.075f, 0.075f, 0.075f, 1.0f);
        gl_clear(0x00004000 /* GL_COLOR_BUFFER_BIT */);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        if (first && report) {
            std::fputs("first frame\n", stderr);
            std::fflush(stderr);
        }
        first = false;
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}

// ImGui is built with its item hooks, which the program's tests use; this window never turns
// them on, but they must exist.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext*, const ImRect&, ImGuiID) {}
void ImGuiTestEngineHook_ItemInfo(ImGuiContext*, ImGuiID, const char*, ImGuiItemStatusFlags) {}
void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}
const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return ""; }

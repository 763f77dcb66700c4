#include "EditorTestSupport.h"

using namespace vandel::test;

TEST (EditorWindow, Smoke)
{
    VandelProcessor processor;
    onMessageThread ([&]
    {
        EditorWindow window (processor);
        ASSERT_NE (window.editor, nullptr);
        writeScreenshot (snapshot (*window.editor), "editor-smoke");
    });
}

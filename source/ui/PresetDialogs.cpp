// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/PresetDialogs.h"

namespace
{
// Space presses a window's focused button, as Return does and as it does on the panel.
class SpacePresses final : public juce::KeyListener
{
public:
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override
    {
        auto* button = dynamic_cast<juce::Button*>(origin);
        if (button == nullptr || key != juce::KeyPress(juce::KeyPress::spaceKey))
            return false;
        button->triggerClick();
        return true;
    }
};

SpacePresses& spacePresses()
{
    static SpacePresses listener;
    return listener;
}

juce::Button* buttonNamed(juce::Component& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child);
            button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

void listenForSpace(juce::Component& window)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
            button->addKeyListener(&spacePresses());
}

// The keyboard to `target` now, and once more when the window is mapped, for window managers that
// hand the focus over only then.
void focusOn(juce::Component* target)
{
    if (target == nullptr)
        return;
    target->grabKeyboardFocus();
    juce::MessageManager::callAsync(
        [safe = juce::Component::SafePointer<juce::Component>(target)]
        {
            if (safe != nullptr && !safe->hasKeyboardFocus(false))
                safe->grabKeyboardFocus();
        });
}

class WindowDialogs final : public PresetDialogs
{
public:
    void askForName(juce::Component& over, const juce::String& title, const juce::String& initial,
                    std::function<void(const juce::String&)> onOk) override
    {
        auto* window = new juce::AlertWindow(title, "Name:", juce::MessageBoxIconType::NoIcon, &over);
        window->addTextEditor("name", initial);
        window->addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
        window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
        auto* field = window->getTextEditor("name");
        field->setSelectAllWhenFocused(true);
        window->enterModalState(true,
                                juce::ModalCallbackFunction::create(
                                    [window, onOk = std::move(onOk)](int chosen)
                                    {
                                        if (chosen == 1)
                                            onOk(window->getTextEditorContents("name"));
                                    }),
                                true);
        listenForSpace(*window);
        // The field has the keys from the start: what the user types is the name.
        focusOn(field);
    }

    void confirm(juce::Component& over, const juce::String& title, const juce::String& message,
                 const juce::String& action, std::function<void()> onYes) override
    {
        auto* window = new juce::AlertWindow(title, message, juce::MessageBoxIconType::QuestionIcon, &over);
        window->addButton(action, 1);
        window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
        window->enterModalState(true,
                                juce::ModalCallbackFunction::create(
                                    [onYes = std::move(onYes)](int chosen)
                                    {
                                        if (chosen == 1)
                                            onYes();
                                    }),
                                true);
        listenForSpace(*window);
        // What cannot be undone is never the default: a Return typed on into the question cancels.
        focusOn(buttonNamed(*window, "Cancel"));
    }
};
} // namespace

std::unique_ptr<PresetDialogs> PresetDialogs::windows()
{
    return std::make_unique<WindowDialogs>();
}

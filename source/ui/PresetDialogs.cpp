// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/PresetDialogs.h"

#include "ui/TypefaceFallback.h"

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

// Return presses the window's default button, whichever button has the keyboard: a focus ring that a
// window manager or a Tab moved onto the action must never turn Return into it.
class ReturnPressesDefault final : public juce::KeyListener
{
public:
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override
    {
        if (origin == nullptr || key != juce::KeyPress(juce::KeyPress::returnKey))
            return false;
        auto* window = origin->getParentComponent();
        for (auto* child : window != nullptr ? window->getChildren() : juce::Array<juce::Component*>())
            if (auto* button = dynamic_cast<juce::Button*>(child);
                button != nullptr && button->getProperties()[PresetDialogs::defaultButtonProperty])
            {
                button->triggerClick();
                return true;
            }
        return false;
    }
};

ReturnPressesDefault& returnPressesDefault()
{
    static ReturnPressesDefault listener;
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

// The window's keys: Space on a button presses it; Tab goes from the default button first. In a
// question whose action cannot be undone, Return presses the default button (Cancel) wherever the focus
// is; in a name's window Return in the field is OK, and on a button presses that button.
enum class ReturnKey
{
    pressesFocused,
    alwaysDefault
};

void listenForKeys(juce::Component& window, ReturnKey returnKey)
{
    int order = 2;
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
        {
            button->addKeyListener(&spacePresses());
            if (returnKey == ReturnKey::alwaysDefault)
                button->addKeyListener(&returnPressesDefault());
            const bool isDefault = button->getProperties()[PresetDialogs::defaultButtonProperty];
            button->setExplicitFocusOrder(isDefault ? 1 : order++);
        }
}

// The keyboard to `target` now, and again every 25 ms for a second while it does not have it: window
// managers hand the focus to a new window only once it is mapped, some a while after, and a key typed
// into a window without the focus goes nowhere.
void focusOn(juce::Component* target, int attemptsLeft = 40)
{
    if (target == nullptr)
        return;
    if (!target->hasKeyboardFocus(false))
        target->grabKeyboardFocus();
    if (attemptsLeft > 0)
        juce::Timer::callAfterDelay(
            25,
            [safe = juce::Component::SafePointer<juce::Component>(target), attemptsLeft]
            {
                if (safe != nullptr && safe->isShowing())
                    focusOn(safe.getComponent(), attemptsLeft - 1);
            });
}

// The dialogs' buttons: the default one filled in the panel's amber, with a ring round it; the title
// and the message in a typeface that has their characters.
class DialogLook final : public juce::LookAndFeel_V4
{
public:
    juce::String shown; // the text of the window made next

    juce::Font getAlertWindowTitleFont() override
    {
        return fontFor(shown, juce::LookAndFeel_V4::getAlertWindowTitleFont());
    }
    juce::Font getAlertWindowMessageFont() override
    {
        return fontFor(shown, juce::LookAndFeel_V4::getAlertWindowMessageFont());
    }

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                              bool highlighted, bool down) override
    {
        const bool isDefault = button.getProperties()[PresetDialogs::defaultButtonProperty];
        juce::LookAndFeel_V4::drawButtonBackground(
            g, button, isDefault ? juce::Colour(0xffc59b52) : background, highlighted, down);
        if (isDefault || button.hasKeyboardFocus(false))
        {
            g.setColour(juce::Colour(0xffd8a03f));
            g.drawRoundedRectangle(button.getLocalBounds().toFloat().reduced(1.0f), 4.0f, 2.0f);
        }
    }
};

DialogLook& dialogLook()
{
    static DialogLook look;
    return look;
}

class WindowDialogs final : public PresetDialogs
{
public:
    void askForName(juce::Component& over, const juce::String& title, const juce::String& initial,
                    std::function<void(const juce::String&)> onOk, std::function<void()> onCancel) override
    {
        auto* window = new juce::AlertWindow(title, "Name:", juce::MessageBoxIconType::NoIcon, &over);
        window->setLookAndFeel(&lookFor(title + initial));
        window->addTextEditor("name", initial);
        window->addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
        window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
        markDefault(*buttonNamed(*window, "OK"));
        auto* field = window->getTextEditor("name");
        field->setSelectAllWhenFocused(true);
        followTypedScript(*field);
        window->enterModalState(
            true,
            juce::ModalCallbackFunction::create(
                [window, onOk = std::move(onOk), onCancel = std::move(onCancel)](int chosen)
                {
                    if (chosen == 1)
                        onOk(window->getTextEditorContents("name"));
                    else if (onCancel)
                        onCancel();
                }),
            true);
        listenForKeys(*window, ReturnKey::pressesFocused);
        // The field has the keys from the start: what the user types is the name.
        focusOn(field);
    }

    void confirm(juce::Component& over, const juce::String& title, const juce::String& message,
                 const juce::String& action, std::function<void()> onYes,
                 std::function<void()> onCancel) override
    {
        auto* window = new juce::AlertWindow(title, message, juce::MessageBoxIconType::QuestionIcon, &over);
        window->setLookAndFeel(&lookFor(title + message));
        window->addButton(action, 1);
        window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey),
                          juce::KeyPress(juce::KeyPress::returnKey));
        markDefault(*buttonNamed(*window, "Cancel"));
        window->enterModalState(true,
                                juce::ModalCallbackFunction::create(
                                    [onYes = std::move(onYes), onCancel = std::move(onCancel)](int chosen)
                                    {
                                        if (chosen == 1)
                                            onYes();
                                        else if (onCancel)
                                            onCancel();
                                    }),
                                true);
        listenForKeys(*window, ReturnKey::alwaysDefault);
        // What cannot be undone is never the default: a Return typed on into the question cancels.
        focusOn(buttonNamed(*window, "Cancel"));
    }
};
} // namespace

void PresetDialogs::markDefault(juce::Button& button)
{
    button.getProperties().set(defaultButtonProperty, true);
    button.setDescription("Return presses " + button.getButtonText());
    button.setTooltip("Return");
}

juce::LookAndFeel& PresetDialogs::lookFor(const juce::String& shown)
{
    auto& look = dialogLook();
    look.shown = shown;
    return look;
}

void PresetDialogs::followTypedScript(juce::TextEditor& field)
{
    const auto base = field.getFont();
    const auto follow = [&field, base] { field.applyFontToAllText(fontFor(field.getText(), base)); };
    field.onTextChange = follow;
    follow();
}

std::unique_ptr<PresetDialogs> PresetDialogs::windows()
{
    return std::make_unique<WindowDialogs>();
}

// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// A CLAP host's own items for a parameter (automation, modulation, MIDI learn), as the editor's
// right-click menu shows them: the host describes its menu item by item, and the item chosen goes back
// to the host with the parameter it is for.
#include "clap/ClapHostContext.h"

#include "../MenuChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using hesko::clap::ClapHostContext;

// A host that offers its context menu under `name`, and remembers what it was asked.
struct MenuHost
{
    // The name is the only extension id this host answers with its menu, so one struct can stand
    // for a host using either CLAP name or neither.
    explicit MenuHost(const char* extensionName) : name(extensionName) {}

    const char* name;
    // When false, populate still records its target but returns false before adding any item.
    bool fills = true;
    // One entry per populate call: the parameter's id, or CLAP_INVALID_ID when the target is
    // missing or not a parameter.
    std::vector<clap_id> populatedFor;
    std::vector<std::pair<clap_id, clap_id>> performed; // parameter, action
    std::vector<bool> accepted;                         // what add_item answered, in order

    // The host's context-menu extension: a populate that describes a fixed menu, a perform that
    // records the choice, and two further callbacks left null.
    clap_host_context_menu_t menus{
        [](const clap_host_t* h, const clap_context_menu_target_t* target,
           const clap_context_menu_builder_t* b)
        {
            auto& self = of(h);
            self.populatedFor.push_back(
                target != nullptr && target->kind == CLAP_CONTEXT_MENU_TARGET_KIND_PARAM ? target->id
                                                                                         : CLAP_INVALID_ID);
            if (!self.fills)
                return false;
            // Each add call records the builder's answer, so accepted lines up one to one with the
            // thirteen calls below.
            const auto add = [&](clap_context_menu_item_kind_t kind, const void* data)
            { self.accepted.push_back(b->add_item(b, kind, data)); };
            // The entries' action ids, 1 to 5, are what perform later receives; "Clear modulation"
            // is built disabled, and "MIDI learn" ticked.
            const clap_context_menu_item_title_t title{"Track 1: Low Boost", true};
            const clap_context_menu_entry_t automation{"Show automation lane", true, 1};
            const clap_context_menu_check_entry_t learn{"MIDI learn", true, true, 2};
            const clap_context_menu_submenu_t modulate{"Modulate", true};
            const clap_context_menu_entry_t lfo{"LFO 1", true, 3};
            const clap_context_menu_entry_t clear{"Clear modulation", false, 4};
            const clap_context_menu_submenu_t open{"Left open", true};
            const clap_context_menu_entry_t inside{"Inside", true, 5};
            add(CLAP_CONTEXT_MENU_ITEM_TITLE, &title);
            add(CLAP_CONTEXT_MENU_ITEM_ENTRY, &automation);
            add(CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY, &learn);
            add(CLAP_CONTEXT_MENU_ITEM_SEPARATOR, nullptr);
            add(CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU, &modulate);
            add(CLAP_CONTEXT_MENU_ITEM_ENTRY, &lfo);
            add(CLAP_CONTEXT_MENU_ITEM_END_SUBMENU, nullptr);
            add(CLAP_CONTEXT_MENU_ITEM_END_SUBMENU, nullptr); // one too many
            add(99, &lfo);                                    // a kind of a later CLAP
            add(CLAP_CONTEXT_MENU_ITEM_ENTRY, nullptr);
            add(CLAP_CONTEXT_MENU_ITEM_ENTRY, &clear);
            // A submenu begun and never ended; the expected lines show it closed at the end of the
            // menu.
            add(CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU, &open);
            add(CLAP_CONTEXT_MENU_ITEM_ENTRY, &inside);
            return true;
        },
        [](const clap_host_t* h, const clap_context_menu_target_t* target, clap_id action)
        {
            // Records the target's id with the chosen action, in the order chosen.
            of(h).performed.emplace_back(target->id, action);
            return true;
        },
        nullptr, nullptr};

    // host_data points back at this struct, which is how of() finds the recorded state from inside
    // the C callbacks.
    clap_host_t host{CLAP_VERSION_INIT,
                     this,
                     "menu host",
                     "",
                     "",
                     "0",
                     [](const clap_host_t* h, const char* id) -> const void*
                     {
                         auto& self = of(h);
                         // Compares by content, since the id arrives as a C string.
                         return std::string(id) == self.name ? &self.menus : nullptr;
                     },
                     [](const clap_host_t*) {},
                     [](const clap_host_t*) {},
                     [](const clap_host_t*) {}};

    static MenuHost& of(const clap_host_t* h) { return *static_cast<MenuHost*>(h->host_data); }
};

// One popup item flattened, with its submenu nesting depth; the defaulted == lets whole menus be
// compared as vectors.
struct Line
{
    std::string text;
    int depth;
    bool enabled, ticked, header, submenu;
    bool operator==(const Line&) const = default;
};

// Walks depth first, so each submenu's items follow its own line at depth + 1.
void linesOf(const juce::PopupMenu& menu, int depth, std::vector<Line>& lines)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // A separator has no text, so it is written as "---".
        lines.push_back({item.isSeparator ? "---" : item.text.toStdString(), depth, item.isEnabled,
                         item.isTicked, item.isSectionHeader, item.subMenu != nullptr});
        if (item.subMenu != nullptr)
            linesOf(*item.subMenu, depth + 1, lines);
    }
}

using hesko::test::choose;

TEST(ClapHostContext, TheHostsMenuUnderEitherNameAndNoneWithoutOne)
{
    for (const auto* name : {CLAP_EXT_CONTEXT_MENU, CLAP_EXT_CONTEXT_MENU_COMPAT})
    {
        MenuHost offering(name);
        EXPECT_EQ(ClapHostContext::offeredBy(offering.host), &offering.menus) << name;
    }
    MenuHost other("clap.something-else");
    EXPECT_EQ(ClapHostContext::offeredBy(other.host), nullptr);
    MenuHost half(CLAP_EXT_CONTEXT_MENU);
    // With perform gone the menu is refused even though populate is present.
    half.menus.perform = nullptr;
    EXPECT_EQ(ClapHostContext::offeredBy(half.host), nullptr) << "a menu it cannot carry out";
}

TEST(ClapHostContext, TheHostsItemsForAParameterAndTheChosenOneGoesBackForIt)
{
    juce::AudioParameterFloat first(juce::ParameterID("a", 1), "A", 0.0f, 1.0f, 0.0f),
        second(juce::ParameterID("b", 1), "B", 0.0f, 1.0f, 0.0f),
        stranger(juce::ParameterID("c", 1), "C", 0.0f, 1.0f, 0.0f);
    MenuHost host(CLAP_EXT_CONTEXT_MENU);
    // Only first and second are handed to the context, so a parameter's CLAP id is its position in
    // this list: second is 1.
    const ClapHostContext context(host.host, host.menus, {&first, &second});

    // A parameter outside the list yields no menu, and populate is not called for it, as
    // populatedFor shows below.
    EXPECT_EQ(context.getContextMenuForParameter(&stranger), nullptr) << "none of ours";
    const auto menu = context.getContextMenuForParameter(&second);
    ASSERT_NE(menu, nullptr);
    const auto items = menu->getEquivalentPopupMenu();
    EXPECT_EQ(host.populatedFor, std::vector<clap_id>{1}) << "asked for the parameter's CLAP id";

    std::vector<Line> lines;
    linesOf(items, 0, lines);
    const std::vector<Line> expected{
        {"Track 1: Low Boost", 0, true, false, true, false},
        {"Show automation lane", 0, true, false, false, false},
        {"MIDI learn", 0, true, true, false, false},
        {"---", 0, true, false, false, false},
        {"Modulate", 0, true, false, false, true},
        {"LFO 1", 1, true, false, false, false},
        {"Clear modulation", 0, false, false, false, false},
        {"Left open", 0, true, false, false, true}, // closed where the host left it
        {"Inside", 1, true, false, false, false},
    };
    EXPECT_EQ(lines, expected);
    // The three refusals are the eighth to tenth calls: the extra end, kind 99 and the entry with
    // no data; the items after them are still accepted.
    EXPECT_EQ(host.accepted, (std::vector<bool>{true, true, true, true, true, true, true, false, false, false,
                                                true, true, true}))
        << "an end without a beginning, an unknown kind and an item without data are refused";

    // Choosing by text sends back action 3, then 2, each with parameter id 1.
    ASSERT_TRUE(choose(items, "LFO 1"));
    ASSERT_TRUE(choose(items, "MIDI learn"));
    EXPECT_EQ(host.performed, (std::vector<std::pair<clap_id, clap_id>>{{1, 3}, {1, 2}}));

    // The same context asked again, with populate now returning false, yields a menu with no
    // items.
    host.fills = false;
    EXPECT_EQ(context.getContextMenuForParameter(&first)->getEquivalentPopupMenu().getNumItems(), 0)
        << "a host that fills nothing adds nothing";
}
} // namespace

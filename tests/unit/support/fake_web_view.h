/*
 * Test double for shell::WebView: it returns a fixed label and appends each requested script or
 * navigation, in call order, to public vectors that tests read afterwards.
 */
#pragma once

#include <string>
#include <vector>

#include "shell/plugin.h"

// A web view that records what hooks ask of it.
class FakeWebView : public shell::WebView {
public:
    explicit FakeWebView(std::string label = "main") : m_label(std::move(label)) {}
    const std::string& window_label() const override { return m_label; }
    void evaluate_script(std::string_view script) override { scripts.emplace_back(script); }
    // Only the href text is kept, so tests compare plain strings.
    void navigate(const url::Url& target) override { navigations.push_back(target.href()); }

    std::vector<std::string> scripts;
    std::vector<std::string> navigations;

private:
    std::string m_label;
};

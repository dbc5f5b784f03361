// A copy of a text that can be escaped for the logs: "<" and ">" become
// "&lt;" and "&gt;"; nothing else changes.
#pragma once

class CTxtTransformer {
public:
    explicit CTxtTransformer(const char* text);
    ~CTxtTransformer();
    CTxtTransformer(const CTxtTransformer&) = delete;
    CTxtTransformer& operator=(const CTxtTransformer&) = delete;

    void EscapeTransform();
    const char* text() const { return text_; }

private:
    char* text_ = nullptr;  // owned; null when the text was null
};

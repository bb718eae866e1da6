#pragma once
// A text worded when it is shown, not when what it tells happened: what a
// window keeps on screen (a result line, a monitor's history, a tile) keeps
// the wording, made from the data it tells of, so that a switch of language
// says it again in the new words.
#include <QString>
#include <functional>
#include <utility>

namespace stepper {

class Wording {
public:
    Wording() = default;
    // `make` is called each time the text is shown, in the language of
    // that moment; it holds copies of whatever it tells of.
    explicit Wording(std::function<QString()> make) : make_(std::move(make)) {}
    // A text that is the same in every language: a device's name, bytes.
    static Wording fixed(QString text) {
        return Wording([text = std::move(text)] { return text; });
    }

    QString text() const { return make_ ? make_() : QString(); }
    bool isNull() const { return !make_; }

private:
    std::function<QString()> make_;
};

}  // namespace stepper

#pragma once

#include <QObject>
#include <functional>

// One job's event filter: the handler sees the events of the objects it watches and
// returns true for those it has taken.
class EventHook : public QObject {
public:
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;

    explicit EventHook(Handler handler) : handler_(std::move(handler)) {}
    void watch(QObject* object) { object->installEventFilter(this); }
    void unwatch(QObject* object) { object->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return handler_(watched, event) || QObject::eventFilter(watched, event);
    }

private:
    Handler handler_;
};

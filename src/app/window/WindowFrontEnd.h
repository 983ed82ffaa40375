#pragma once

#include <QObject>

#include <memory>

class Core;
class Form1;
class ModelBinder;

// The window front end: the main window bound to the core. All wiring between
// the two happens here, in one place.
class WindowFrontEnd : public QObject
{
    Q_OBJECT
public:
    explicit WindowFrontEnd(Core &core);
    ~WindowFrontEnd() override;

    Form1 &window() { return *m_window; }
    ModelBinder &binder() { return *m_binder; }

private:
    void bind();
    void wireServerIndicator();
    void wireProtocolLog();
    void bindOperations();

    Core &m_core;
    std::unique_ptr<Form1> m_window;
    std::unique_ptr<ModelBinder> m_binder;
};

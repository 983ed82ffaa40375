#pragma once

#include <QObject>

#include <memory>

class Program;
class Form1;
class ModelBinder;

// The window front end: the main window bound to the program's models and
// operations. All wiring between the two happens here, in one place.
class WindowFrontEnd : public QObject
{
    Q_OBJECT
public:
    explicit WindowFrontEnd(Program &program);
    ~WindowFrontEnd() override;

    Form1 &window() { return *m_window; }
    ModelBinder &binder() { return *m_binder; }

private:
    void bind();
    void wireServerIndicator();
    void wireProtocolLog();
    void bindOperations();

    Program &m_program;
    std::unique_ptr<Form1> m_window;
    std::unique_ptr<ModelBinder> m_binder;
};

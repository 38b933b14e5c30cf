// The task queue and action tasks: priorities, cancellation at stop, tasks for the UI thread as
// message 1027 on the first dialog, the action prefixes with fake runners, and "run:" taken apart
// and started with an argument vector.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "dui/core/DuiTask.h"
#include "tests/dui/core/DuiRuntimeTestSupport.h"

namespace {

// A task for the worker that records its number, where it ran and its status.
class RecordingTask : public DuiCore::IBaseTask {
public:
    // The worker adds lines while the test thread goes on, hence the lock in Add. The tests read
    // events directly, without the lock, and only once Stop has returned.
    struct Log {
        std::mutex lock;
        std::vector<std::string> events;
        void Add(std::string e) {
            std::lock_guard<std::mutex> guard(lock);
            events.push_back(std::move(e));
        }
    };
    // The log is held as a plain pointer and has to outlive the task. The tests declare it before
    // the manager, so it is destroyed after it.
    RecordingTask(Log* log, std::string label, int priority) : m_log(log), m_label(std::move(label)) {
        SetPriority(priority);
    }
    // The run line is logged before onRun is called, so a test woken from inside onRun can count
    // on it being there.
    BOOL ProcessTask(DuiTaskManager*) override {
        m_log->Add("run " + m_label);
        if (onRun) onRun();
        return result;
    }
    // In the expected logs 3 follows a run that returned TRUE, 1 a run that returned FALSE, and 2
    // a task cancelled without a run.
    void OnTaskStatus(DuiTaskManager*, int status) override {
        m_log->Add("status " + m_label + " " + std::to_string(status));
    }

    // Set onRun and result before the task is queued: QueueTask takes the ownership, and the
    // worker may run the task at once.
    std::function<void()> onRun;
    BOOL result = TRUE;

private:
    Log* m_log;
    std::string m_label;
};

// Everything is queued before Start, so the order comes from the priorities alone and not from how
// fast the worker picks tasks up. Arrival 5a, 3, 5b, 1, end becomes 1, 3, 5a, 5b, end.
TEST(DuiTaskManager, TasksRunBySmallerPriorityThenByArrival) {
    RecordingTask::Log log;
    testsync::Signal done;
    DuiTaskManager manager;
    int n1 = manager.QueueTask(std::make_unique<RecordingTask>(&log, "5a", 5));
    int n2 = manager.QueueTask(std::make_unique<RecordingTask>(&log, "3", 3));
    manager.QueueTask(std::make_unique<RecordingTask>(&log, "5b", 5));
    auto last = std::make_unique<RecordingTask>(&log, "1", 1);
    last->result = FALSE;
    manager.QueueTask(std::move(last));
    // Priority 100 puts the marker behind all the others, so its signal means that they have been
    // run.
    auto marker = std::make_unique<RecordingTask>(&log, "end", 100);
    marker->onRun = [&] { done.Notify(); };
    manager.QueueTask(std::move(marker));
    EXPECT_EQ(n1, 1);
    EXPECT_EQ(n2, 2);
    // A null task is refused with 0, a number no real task gets because counting starts at 1.
    EXPECT_EQ(manager.QueueTask(nullptr), 0);
    ASSERT_TRUE(manager.Start(0));
    EXPECT_FALSE(manager.Start(0));  // one worker
    ASSERT_TRUE(done.WaitCount(1));
    // The marker signals from within ProcessTask, before its own status is logged. Stop therefore
    // has to come before the log is compared, or "status end 3" could be absent.
    EXPECT_TRUE(manager.Stop());
    EXPECT_FALSE(manager.Stop());
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"run 1", "status 1 1", "run 3", "status 3 3", "run 5a", "status 5a 3", "run 5b",
                                        "status 5b 3", "run end", "status end 3"}));
}

// The blocker holds the one worker until the manager is stopping, which keeps "a" and "b" in the
// queue for certain when Stop cancels it.
TEST(DuiTaskManager, StoppingCancelsQueuedTasksUnrun) {
    RecordingTask::Log log;
    testsync::Signal started;
    DuiTaskManager manager;
    ASSERT_TRUE(manager.Start(0));
    auto blocker = std::make_unique<RecordingTask>(&log, "blocker", 1);
    blocker->onRun = [&] {
        started.Notify();
        // This runs on the worker while the test thread is inside Stop, so Stop has to raise the
        // flag before it waits for the worker to finish.
        EXPECT_TRUE(testsync::Eventually([&] { return manager.IsStopping(); }));
    };
    manager.QueueTask(std::move(blocker));
    // Without this wait Stop could come before the blocker has begun, and the blocker would be
    // cancelled as well.
    ASSERT_TRUE(started.WaitCount(1));
    manager.QueueTask(std::make_unique<RecordingTask>(&log, "a", 2));
    manager.QueueTask(std::make_unique<RecordingTask>(&log, "b", 2));
    EXPECT_TRUE(manager.Stop());
    // The task that was already running ends normally with 3. The queued ones get only status 2,
    // in their queue order and with no run line.
    EXPECT_EQ(log.events, (std::vector<std::string>{"run blocker", "status blocker 3", "status a 2", "status b 2"}));
    // The manager is as new: numbers count from 1 again.
    EXPECT_EQ(manager.QueueTask(std::make_unique<RecordingTask>(&log, "again", 1)), 1);
}

// ---- Tasks for the UI thread ---------------------------------------------------------------------------

class DuiTaskRuntimeTest : public DuiRuntimeTest {
protected:
    // A modeless dialog with a control of id 70 named "ctl" bound to a recording handler.
    CTestDialog* DialogWithControl(std::vector<std::string>* log) {
        auto* dialog =
            static_cast<CTestDialog*>(DuiSystem::CreateDuiDialog(u"dlg_about", nullptr, u"main", FALSE, 0, 1));
        // Id 70 and the name "ctl" are what the tests pass to From, so an event with this dialog
        // as its source finds this control.
        auto* control = dialog->AddBodyControl(std::make_unique<CControlBase>(nullptr, dialog, 70, CRect()));
        control->SetName(u"ctl");
        auto ownedHandler = std::make_unique<RecordingHandler>(log, "ctl");
        // The plain pointer is taken because RegisterHandler receives the ownership below;
        // onMessage is filled in before the handler is handed over.
        auto* handler = ownedHandler.get();
        // Each message overwrites the flag, so after several messages it tells only about the last
        // one.
        handler->onMessage = [this](UINT, CString, UINT, WPARAM, LPARAM) { ranOnUiThread = platform::IsUiThread(); };
        DuiSystem::RegisterHandler(dialog, std::move(ownedHandler), u"ctl", FALSE);
        return dialog;
    }
    // Starts as false, so a test that expects true also fails when no message arrives at all.
    bool ranOnUiThread = false;
};

// The values 4 and 5 tell the two events apart in the log. The second, queued by the producer
// thread, is also the last to set ranOnUiThread.
TEST_F(DuiTaskRuntimeTest, ActionTasksRunOnTheUiThreadThroughTheFirstDialog) {
    std::vector<std::string> log;
    CTestDialog* dialog = DialogWithControl(&log);
    DuiSystem::AddDuiActionTask(DuiEvent(DuiEventKind::LButtonDown, 4, 0).From(70, u"ctl"), CString(), dialog);
    // Queued from another thread too.
    std::thread producer([dialog] {
        DuiSystem::AddDuiActionTask(DuiEvent(DuiEventKind::LButtonUp, 5, 0).From(70, u"ctl"), CString(), dialog);
    });
    // After the join both tasks are surely queued, and the drain below covers them both.
    producer.join();
    ASSERT_TRUE(DrainWorker());
    EXPECT_EQ(log, (std::vector<std::string>{RecordingHandler::Line("ctl", 70, "ctl", DUI_MSG_LBUTTON_DOWN, 4),
                                             RecordingHandler::Line("ctl", 70, "ctl", DUI_MSG_LBUTTON_UP, 5)}));
    EXPECT_TRUE(ranOnUiThread);
}

// Two ways to have no control: id 800 is not in the dialog, and id 70 comes without a source
// dialog to look in. Both events reach "ctl" too, although that handler is bound to control 70,
// and then "all".
TEST_F(DuiTaskRuntimeTest, AnEventWithoutAControlGoesToEveryHandler) {
    std::vector<std::string> log;
    CTestDialog* dialog = DialogWithControl(&log);
    system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log, "all"));
    DuiSystem::AddDuiActionTask(DuiEvent(DuiEventKind::Clicked).From(800, u"tray.icon"), CString(),
                                dialog);  // no control 800
    DuiSystem::AddDuiActionTask(DuiEvent(DuiEventKind::Clicked).From(70, u"ctl"), CString(), nullptr);  // no source
    ASSERT_TRUE(DrainWorker());
    EXPECT_EQ(log, (std::vector<std::string>{RecordingHandler::Line("ctl", 800, "tray.icon", DUI_MSG_CLICKED, 0),
                                             RecordingHandler::Line("all", 800, "tray.icon", DUI_MSG_CLICKED, 0),
                                             RecordingHandler::Line("ctl", 70, "ctl", DUI_MSG_CLICKED, 0),
                                             RecordingHandler::Line("all", 70, "ctl", DUI_MSG_CLICKED, 0)}));
}

TEST_F(DuiTaskRuntimeTest, ASourceDeletedWhileTheTaskWaitedIsNotTouched) {
    std::vector<std::string> log;
    CTestDialog* dialog = DialogWithControl(&log);
    CTestDialog* other =
        static_cast<CTestDialog*>(DuiSystem::CreateDuiDialog(u"dlg_about", nullptr, CString(), FALSE, 0, 1));
    system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log, "all"));
    DuiSystem::AddDuiActionTask(DuiEvent(DuiEventKind::Clicked).From(70, u"ctl"), CString(), other);
    // The test thread is the UI thread, so even a task already posted to the first dialog cannot
    // run before the drain below. The source is thus gone by the time the task looks for it.
    system_->RemoveDuiDialog(other);
    ASSERT_TRUE(DrainWorker());
    // The gone source is skipped: the event is broadcast. (The dialogs' own broadcasts, as the
    // activation moved between them, are left out.)
    std::vector<std::string> events;
    // Keeps only the lines that carry the control id 70 between spaces, which picks out the queued
    // event.
    for (const std::string& line : log) {
        if (line.find(" 70 ") != std::string::npos) events.push_back(line);
    }
    EXPECT_EQ(events, (std::vector<std::string>{RecordingHandler::Line("ctl", 70, "ctl", DUI_MSG_CLICKED, 0),
                                                RecordingHandler::Line("all", 70, "ctl", DUI_MSG_CLICKED, 0)}));
    (void)dialog;
}

// With no dialog there is no window to post the task to. The "all" handler is there so that the
// empty log proves the drop, and not merely that nobody listened.
TEST_F(DuiTaskRuntimeTest, WithoutADialogTheTaskIsDroppedUnrun) {
    std::vector<std::string> log;
    system_->AddDuiHandler(std::make_unique<RecordingHandler>(&log, "all"));
    DuiSystem::AddDuiActionTask(DuiEvent(DuiEventKind::Clicked).From(1, u"x"), CString(), nullptr);
    ASSERT_TRUE(DrainWorker());
    EXPECT_TRUE(log.empty());
}

// A task that counts its deletion and must never run.
class NeverRun : public DuiCore::IBaseTask {
public:
    NeverRun(int* deleted, BOOL uiThread) : m_deleted(deleted) { SetUIThreadTask(uiThread); }
    // The count lives in the test, so it can still be read after the task is gone.
    ~NeverRun() override { ++*m_deleted; }
    BOOL ProcessTask(DuiTaskManager*) override {
        ADD_FAILURE() << "the task ran";
        return TRUE;
    }

private:
    int* m_deleted;
};

TEST_F(DuiTaskRuntimeTest, ATaskPostedToADialogThatDiesIsReleased) {
    int deleted = 0;
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_about", nullptr, CString(), FALSE, 0, 1);
    system_->GetTaskManager().QueueTask(std::make_unique<NeverRun>(&deleted, TRUE));
    // WaitForWorker lets the worker post the message but does not deliver it. DrainWorker would
    // deliver it here, and the task would run.
    ASSERT_TRUE(WaitForWorker());
    EXPECT_EQ(deleted, 0);             // the posted message holds it
    system_->RemoveDuiDialog(dialog);  // the window dies with the message still queued
    Pump();
    EXPECT_EQ(deleted, 1);
}

TEST_F(DuiTaskRuntimeTest, TheRunTaskMessageWithoutALiveManagerOnlyReleases) {
    int deleted = 0;
    auto* task = new NeverRun(&deleted, TRUE);
    // This is the reference a posted message holds. RunPostedTask gives it up, which deletes the
    // task, so the test must not delete it itself.
    task->AddRef();
    // No manager lives at this invented address. RunPostedTask may only compare it with the live
    // manager and must not read through it.
    DuiTaskManager* gone = reinterpret_cast<DuiTaskManager*>(static_cast<uintptr_t>(0x1000));
    EXPECT_EQ(DuiTaskManager::RunPostedTask(task, gone), 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(DuiTaskManager::RunPostedTask(nullptr, nullptr), 0);
}

// ---- Action prefixes -----------------------------------------------------------------------------------

class ActionTaskTest : public DuiTaskRuntimeTest {
protected:
    // The fakes and onBuild are in place before the source dialog is created, and the base SetUp
    // runs first because it prepares the system they are set on.
    void SetUp() override {
        DuiTaskRuntimeTest::SetUp();
        DuiShellOps ops;
        ops.runProgram = [this](const CString& path, const CString& parameters, BOOL wait) -> BOOL {
            // One line for each start, as "path | parameters", with " | wait" added when the
            // caller waits. Empty parameters leave two spaces: "worker.exe |  | wait".
            runs.push_back(path.ToUtf8() + " | " + parameters.ToUtf8() + (wait ? " | wait" : ""));
            return TRUE;
        };
        ops.openLink = [this](const CString& url) -> BOOL {
            links.push_back(url.ToUtf8());
            return TRUE;
        };
        DuiSystem::SetShellOps(ops);
        builder_.onBuild = [](CTestDialog* dialog) {
            // Modal dialogs end at once with 1.
            dialog->onInit = [](CTestDialog* d) {
                // Without this message a "dlg:" action would stay in its modal loop and Execute
                // would not return. It is posted, so that the loop takes it up once it runs.
                if (d->m_nFlags & WF_CONTINUEMODAL) d->PostMessage(DUI_WM_END_DIALOG, 1, 0);
            };
        };
        // The source is the first dialog built, so it has index 0 and the dialogs opened by
        // actions start at 1.
        source_ = static_cast<CTestDialog*>(DuiSystem::CreateDuiDialog(u"dlg_about", nullptr, u"source", FALSE, 0, 1));
    }
    // Runs the action directly on the test thread, past the queue and the worker, so its direct
    // effects can be checked as soon as it returns.
    void Execute(const char16_t* action, DuiEventKind kind) {
        CDuiActionTask task(DuiEvent(kind).From(70, u"ctl"), action, source_);
        task.ExecuteAction();
    }

    std::vector<std::string> runs;
    std::vector<std::string> links;
    CTestDialog* source_ = nullptr;
};

TEST_F(ActionTaskTest, EveryPrefixActsOnlyOnAClick) {
    for (const char16_t* action : {u"dlg:dlg_about", u"win:dlg_about", u"link:https://example.com/", u"run:tool.exe",
                                   u"close-window:source", u"show-window:source", u"other:x"}) {
        Execute(action, DuiEventKind::Pressed);
        Execute(action, DuiEventKind::RowPressed);
        Execute(action, DuiEventKind::LButtonDblClk);
    }
    EXPECT_EQ(builder_.built.size(), 1u);  // only the source
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(links.empty());
    // A close request arrives as a message, so endCodes would be empty here in any case without
    // the pump.
    Pump();
    EXPECT_TRUE(source_->endCodes.empty());
}

TEST_F(ActionTaskTest, DlgOpensTheDialogModallyUnderTheSource) {
    Execute(u"dlg:dlg_about", DuiEventKind::Clicked);
    ASSERT_EQ(builder_.built.size(), 2u);
    EXPECT_EQ(builder_.built[1].parent, source_);
    EXPECT_EQ(builder_.destroyed, 1);         // ran, ended and was deleted
    Execute(u"dlg:", DuiEventKind::Clicked);  // no name: nothing
    EXPECT_EQ(builder_.built.size(), 2u);
    Execute(u"dlg:dlg_about", DuiEventKind::RowClicked);  // a row's link action is a click too
    EXPECT_EQ(builder_.built.size(), 3u);
}

// Index 0 is the source and the two new dialogs follow it. The "-nop" option takes away the parent
// and is cut from the name before ".xml" is added.
TEST_F(ActionTaskTest, WinOpensModelessWithOrWithoutParent) {
    Execute(u"win:dlg_about", DuiEventKind::Clicked);
    Execute(u"win:dlg_about -nop", DuiEventKind::Clicked);
    ASSERT_EQ(system_->GetDuiDialogCount(), 3);
    EXPECT_EQ(system_->GetDuiDialog(1)->GetParentObject(), source_);
    EXPECT_EQ(system_->GetDuiDialog(1)->GetXmlFile(), CString(u"dlg_about.xml"));
    EXPECT_EQ(system_->GetDuiDialog(2)->GetParentObject(), nullptr);
    EXPECT_EQ(system_->GetDuiDialog(2)->GetXmlFile(), CString(u"dlg_about.xml"));
    EXPECT_TRUE(system_->GetDuiDialog(2)->IsWindowVisible());
}

TEST_F(ActionTaskTest, LinkRunCloseAndShow) {
    Execute(u"link:https://example.com/a?b=1", DuiEventKind::Clicked);
    Execute(u"link:", DuiEventKind::Clicked);
    EXPECT_EQ(links, std::vector<std::string>{"https://example.com/a?b=1"});

    // The first part up to "|" is the program and the rest its parameters. There is no "&" at the
    // end, so no wait is recorded.
    Execute(u"run:Tool.exe|-Flag Value", DuiEventKind::Clicked);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], "Tool.exe | -Flag Value");

    // Hidden first, so that the visible state below can only come from the action.
    source_->ShowWindow(SW_HIDE);
    Execute(u"show-window:source", DuiEventKind::Clicked);
    EXPECT_TRUE(source_->IsWindowVisible());
    // A name that no dialog has is ignored: the single end code 2 below comes from closing
    // "source".
    Execute(u"close-window:nobody", DuiEventKind::Clicked);
    Execute(u"close-window:source", DuiEventKind::Clicked);
    Pump();
    EXPECT_EQ(source_->endCodes, std::vector<int>{2});
    Execute(u"unknown:source", DuiEventKind::Clicked);
    EXPECT_EQ(runs.size(), 1u);
}

// The whole way through queue, worker and UI thread. The "&" at the end asks for the wait and is
// not part of the path.
TEST_F(ActionTaskTest, ActionsArriveThroughTheWorker) {
    DuiSystem::AddDuiActionTask(DuiEvent(DuiEventKind::Clicked).From(70, u"ctl"), u"run:worker.exe&", source_);
    ASSERT_TRUE(DrainWorker());
    EXPECT_EQ(runs, std::vector<std::string>{"worker.exe |  | wait"});
}

// ---- "run:" --------------------------------------------------------------------------------------------

struct RunCase {
    const char16_t* text;
    bool ok;
    const char* path;  // "@" stands for the program folder
    const char16_t* parameters;
    bool elevated;
    bool wait;
};

class RunActions : public DuiRuntimeTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunActions, AreTakenApartInOrder) {
    const RunCase& c = GetParam();
    DuiRunRequest request;
    ASSERT_EQ(ParseRunAction(c.text, request) != FALSE, c.ok) << CString(c.text).ToUtf8();
    // For a refused text only the return value counts; the other fields of such a case are
    // fillers.
    if (!c.ok) return;
    std::string path = c.path;
    // Nothing is put between the folder and the rest, just as the action text has nothing between
    // "{platpath}" and "Tools".
    if (!path.empty() && path[0] == '@') path = DuiSystem::GetPlatPath().ToUtf8() + path.substr(1);
    EXPECT_EQ(request.path.ToUtf8(), path);
    EXPECT_EQ(request.parameters, CString(c.parameters));
    EXPECT_EQ(request.elevated != FALSE, c.elevated);
    EXPECT_EQ(request.wait != FALSE, c.wait);
}

// The first case uses every part: "admin@" sets elevated, the last "&" sets wait, "{platpath}"
// becomes the folder and "|" splits off the parameters. "editor" gets both path and parameters
// from its string table entry, while "nokey" has no entry and is refused.
INSTANTIATE_TEST_SUITE_P(
    Actions, RunActions,
    ::testing::Values(
        RunCase{u"admin@{platpath}Tools\\Editor.exe|-Open A.txt&", true, "@Tools\\Editor.exe", u"-Open A.txt", true,
                true},
        RunCase{u"ADMIN@Tool.EXE", true, "Tool.EXE", u"", true, false},  // prefixes in any case, case kept
        RunCase{u"editor", true, "@tools\\Editor.exe", u"-Open a.txt", false, false},  // a key of the string table
        RunCase{u"EDITOR&", true, "@tools\\Editor.exe", u"-Open a.txt", false, true},  // keys are lower case
        RunCase{u"a&b.exe", true, "a&b.exe", u"", false, false},                       // "&" not last: part of the name
        RunCase{u"x.exe&&", true, "x.exe&&", u"", false, false},                       // the first "&" is not the last
        RunCase{u"nokey", false, "", u"", false, false}, RunCase{u"", false, "", u"", false, false}));

// ParseRunAction accepts "admin@"; the refusal comes when the program is to be started, before the
// fake runner is called.
TEST_F(ActionTaskTest, ElevationIsRefused) {
    EXPECT_FALSE(DuiSystem::RunProcess(u"tool.exe", CString(), TRUE, FALSE));
    Execute(u"run:admin@tool.exe", DuiEventKind::Clicked);
    EXPECT_TRUE(runs.empty());
}

class RunProgramTest : public DuiRuntimeTest {
protected:
    // Puts the key "shell" into the string table. The quoted script must reach the shell as one
    // argument, with its inner \" turned into plain quotes. The shell then takes the words after
    // the script as $0 and $1, so First and Second are printed with a comma between them.
    std::string SkinList() const override {
        std::string out = root_.string() + "/out.txt";
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n"
               "<res type=\"str\" name=\"shell\" value=\"/bin/sh|-c &quot;printf %s,%s \\&quot;$0\\&quot; "
               "\\&quot;$1\\&quot; &gt; " +
               out + "&quot; First Second\"/>\n</root>\n";
    }
};

// This fixture sets no fake runner, so a real process is started. The "&" is needed: without the
// wait the file could be read before the shell has written it.
TEST_F(RunProgramTest, TheProgramGetsEveryArgumentInItsCase) {
    CDuiActionTask task(DuiEvent(DuiEventKind::Clicked).From(1, u"x"), u"run:shell&", nullptr);
    task.ExecuteAction();  // waits for the program to end
    EXPECT_EQ(ReadBytes("out.txt"), "First,Second");
}

}  // namespace

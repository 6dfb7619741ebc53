/*
 * Stands in for the termination manager's stack so tests can drive the phone class without a
 * controller. The constructor installs a static ops table on the manager and passes this object as
 * the opaque manager handle, which the callbacks cast back with of(). Each registered or ephemeral
 * termination is a Term whose embedded ZnMdmTerm has the Term itself as owner, so term callbacks
 * recover the name through termOf(). Registrations, unregistrations and events each append one
 * Record under the mutex and wake any thread blocked in wait().
 */
#ifndef ZN_GATEWAY_TESTS_PHONE_PHONE_STACK_H
#define ZN_GATEWAY_TESTS_PHONE_PHONE_STACK_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/rtp/znrtplink.h"
#include "mdm/znmdmtermmgr.h"

// The termination manager's side of the media device manager as the phone
// class meets it: terminations registered and unregistered with their
// ServiceChange, and the events the class reports on them. It records what
// the class hands over, in order, for the tests to wait on and read.
class PhoneStack {
public:
    // Fields a kind of record does not use keep their defaults: a register carries no package or
    // event, and an event has method -1 and reason 0.
    struct Record {
        std::string what; // "register", "unregister", "event"
        std::string term;
        int method = -1;  // ServiceChange method, -1 without descriptor
        uint32_t reason = 0;
        std::string package;
        std::string event;
        std::string parameters; // "name=value" pairs, blank-separated
    };

    struct Term {
        ZnMdmTerm mdm{};
        std::string name;
    };

    // The manager only ever hands this pointer back through the callbacks, and of() reverses the
    // cast.
    explicit PhoneStack(ZnMdmTermMgr* manager) : manager_(manager)
    {
        current() = this;
        znMdmTermMgrSetStackOps(manager, &stackOps, reinterpret_cast<ZnMegacoTermMgr*>(this));
    }
    ~PhoneStack() { current() = nullptr; }

    // Run with each physical termination's name as it registers, before the
    // registration returns: a controller whose answer is handled at once.
    // Set before the first registration.
    std::function<void(const std::string& term)> onRegister;

    // Blocks for up to 20 seconds until at least count records exist, then returns a copy of all
    // of them even on timeout. A caller that asked for before + 1 and got before entries therefore
    // knows the wait ran out.
    std::vector<Record> wait(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return records_.size() >= count; });
        return records_;
    }
    std::vector<Record> records()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }
    // Only registered terminations are searched, not ephemerals. The pointer stays valid until
    // that termination unregisters, because unregistering frees its Term.
    ZnMdmTerm* find(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& t : terms_) {
            if (t->name == name) {
                return &t->mdm;
            }
        }
        return nullptr;
    }
    // An ephemeral termination of the RTP class, for connects.
    ZnMdmTerm* ephemeral(const std::string& name)
    {
        // The RTP class is created and registered once, on the first call, and every later
        // ephemeral reuses it.
        if (rtpClass_ == nullptr) {
            rtpClass_ = znMdmTermMgrCreateTermClass(manager_);
            znRtpLinkRegisterClass(rtpClass_);
        }
        auto t = std::make_unique<Term>();
        t->name = name;
        znMdmTermBind(&t->mdm, rtpClass_, &rtpTermOps, reinterpret_cast<ZnMegacoTerm*>(t.get()));
        ZnMdmTerm* mdm = &t->mdm;
        std::lock_guard<std::mutex> lock(mutex_);
        // Ephemerals live as long as the stack and never enter terms_, so forEach and termCount do
        // not see them.
        ephemerals_.push_back(std::move(t));
        return mdm;
    }
    size_t termCount()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return terms_.size();
    }

private:
    // Term callbacks receive no manager handle, so processEvent reaches the live stack through
    // this static. It is null after the destructor runs.
    static PhoneStack*& current()
    {
        static PhoneStack* stack = nullptr;
        return stack;
    }
    static PhoneStack* of(ZnMegacoTermMgr* m) { return reinterpret_cast<PhoneStack*>(m); }
    static Term* termOf(ZnMdmTerm* mdm) { return reinterpret_cast<Term*>(mdm->owner); }

    void add(Record record)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(std::move(record));
        changed_.notify_all();
    }

    // Without a descriptor, method stays -1 so tests can tell a missing ServiceChange from method
    // 0.
    static Record change(const char* what, const std::string& term, const ZnMegacoServiceChangeDescriptor* sc)
    {
        Record r;
        r.what = what;
        r.term = term;
        if (sc != nullptr) {
            r.method = static_cast<int>(sc->method);
            r.reason = sc->reason;
        }
        return r;
    }

    static ZnMdmTerm* registerPhys(ZnMegacoTermMgr* m, ZnMdmTermClass* termClass, const char* name,
                                   ZnMdmTermInitialState* initialState, ZnMegacoServiceChangeDescriptor* sc)
    {
        PhoneStack* self = of(m);
        auto t = std::make_unique<Term>();
        t->name = name;
        znMdmTermBind(&t->mdm, termClass, &physTermOps, reinterpret_cast<ZnMegacoTerm*>(t.get()));
        // The initial state's user data is attached before the term is published or reported.
        znMdmTermSetUserData(&t->mdm, initialState->userData);
        ZnMdmTerm* mdm = &t->mdm;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->terms_.push_back(std::move(t));
        }
        // The record is added, and the lock released, before onRegister runs. A callback that
        // waits for the register record or calls find then neither misses it nor deadlocks on the
        // non-recursive mutex.
        self->add(change("register", name, sc));
        if (self->onRegister) {
            self->onRegister(name);
        }
        return mdm;
    }
    static int unregisterTerm(ZnMegacoTermMgr* m, ZnMegacoTerm* owner, ZnMegacoServiceChangeDescriptor* sc)
    {
        PhoneStack* self = of(m);
        auto* t = reinterpret_cast<Term*>(owner);
        // The record is built before removal because remove_if destroys the Term, and with it
        // t->name.
        Record record = change("unregister", t->name, sc);
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->terms_.remove_if([&](const std::unique_ptr<Term>& p) { return p.get() == t; });
        }
        self->add(record);
        return 1;
    }
    // Pointers are copied under the lock and fn runs without it, so fn may call find or records.
    // The first fn returning 1 stops the walk and returns 1; otherwise, including with no terms,
    // the result is 0.
    static int forEach(ZnMegacoTermMgr* m, ZnMdmTermForEachFn fn, void* data)
    {
        PhoneStack* self = of(m);
        std::vector<ZnMdmTerm*> terms;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            for (auto& t : self->terms_) {
                terms.push_back(&t->mdm);
            }
        }
        for (ZnMdmTerm* term : terms) {
            if (fn(term, data) == 1) {
                return 1;
            }
        }
        return 0;
    }
    static int processEvent(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream*,
                            ZnMegacoParameterList* parameters)
    {
        Record r;
        r.what = "event";
        r.term = termOf(term)->name;
        r.package = package;
        r.event = eventId;
        if (parameters != nullptr) {
            // Pairs are joined with single blanks, so a list of cad=1 and freq=25 is recorded as
            // "cad=1 freq=25".
            znMegacoParameterListForEach(
                parameters,
                [](const ZnMegacoPackageItem* name, ZnMegacoParameterValue* value, void* data) {
                    auto* text = static_cast<std::string*>(data);
                    if (!text->empty()) {
                        *text += " ";
                    }
                    *text += std::string(znMegacoPackageItemGetItem(name)) + "=" + znMegacoParameterValueGetValue(value);
                    return 0;
                },
                &r.parameters);
        }
        current()->add(r);
        return 1;
    }
    static ZnMdmTermType physType(ZnMdmTerm*) { return ZN_MDM_TERM_TYPE_PHYSICAL; }
    static ZnMdmTermType ephType(ZnMdmTerm*) { return ZN_MDM_TERM_TYPE_EPHEMERAL; }
    static const char* idText(ZnMdmTerm* term) { return termOf(term)->name.c_str(); }

    // A hook event is recorded as any event: its number is the stack's.
    static int processHookEvent(ZnMdmTerm* term, const char* package, const char* eventId, uint32_t)
    {
        return processEvent(term, package, eventId, nullptr, nullptr);
    }
    // The two tables differ only in the type each reports, and the slots left null are ones the
    // tests never need.
    static inline const ZnMdmTermStackOps physTermOps = {processEvent, nullptr, physType, idText, processHookEvent};
    static inline const ZnMdmTermStackOps rtpTermOps = {processEvent, nullptr, ephType, idText, processHookEvent};
    static inline const ZnMdmTermMgrStackOps stackOps = {
        registerPhys, nullptr, nullptr, unregisterTerm, nullptr, nullptr, nullptr, nullptr, nullptr, forEach,
        nullptr, nullptr};

    ZnMdmTermMgr* manager_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Record> records_;
    std::list<std::unique_ptr<Term>> terms_;
    std::list<std::unique_ptr<Term>> ephemerals_;
    ZnMdmTermClass* rtpClass_ = nullptr; // the manager's, freed with it
};

#endif

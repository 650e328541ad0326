#include "dbclient/protocol/LoginMachine.h"

namespace velmor::db::protocol {

// Placeholder until the state machine lands: every login fails cleanly.
struct LoginMachine::Impl {
  LoginParams params;
  LoginState state = LoginState::read_greeting;
};

LoginMachine::LoginMachine(LoginParams params) : impl_(std::make_unique<Impl>()) {
  impl_->params = std::move(params);
}
LoginMachine::~LoginMachine() = default;

LoginStep LoginMachine::Feed(std::span<const std::uint8_t>) {
  LoginStep step;
  step.kind = LoginStepKind::failed;
  step.failure.stage = Stage::greeting;
  step.failure.cause = Cause::protocol_violation;
  step.failure.clientMessage = "login not implemented yet";
  impl_->state = LoginState::failed;
  return step;
}

LoginState LoginMachine::State() const noexcept { return impl_->state; }
Stage LoginMachine::CurrentStage() const noexcept { return Stage::greeting; }
const Greeting* LoginMachine::ServerGreeting() const noexcept { return nullptr; }

std::vector<std::uint8_t> BuildComQuit() { return {0x01, 0x00, 0x00, 0x00, 0x01}; }

}  // namespace velmor::db::protocol

"""What every screen test reports: its errors, the files it leaves for a
person to look at, and its verdict and exit code (0 passed, 1 failed; 77,
skipped, is the caller's)."""
import os
import time


class Failure(Exception):
    """Ends a case: what went wrong, as the verdict reports it."""


class Skip(Exception):
    """Ends a case that cannot run here, with the reason."""


class Checks:
    """The errors a case collects; it goes on after each."""

    def __init__(self):
        self.errors = []

    def check(self, condition, message):
        if not condition:
            self.errors.append(message)
        return condition


class Artifacts:
    """Files for a person to look at afterwards in `directory`, named after
    `prefix` and numbered in the order made."""

    def __init__(self, directory, prefix):
        self.directory, self.prefix = directory, prefix
        self.count = 0
        self.start = time.monotonic()

    def path(self, name):
        self.count += 1
        return os.path.join(self.directory, f"{self.prefix}-{self.count}-{name}")

    def note(self, what):
        print(f"[{time.monotonic() - self.start:5.1f} s] {what}")


def finish(case, errors):
    """Prints each error and the case's verdict; the test's exit code."""
    for error in errors:
        print(f"FAIL: {error}")
    print(f"{case}: {'failed' if errors else 'passed'}")
    return 1 if errors else 0

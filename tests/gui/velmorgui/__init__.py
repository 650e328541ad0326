"""What the screen tests under tests/gui share: the X display (display), Wine
(wine), the test peers (peers), reading the screen (ocr) and the verdict
(verdict). CTest puts tests/gui on PYTHONPATH; by hand:

    PYTHONPATH=tests/gui python3 tests/gui/window/window_test.py ...
"""

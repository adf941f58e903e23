// The counter's two message lines: the feedback line, which clears itself
// after a few seconds, and the error line, which stays until clicked or
// replaced.

import { useCallback, useRef, useState } from 'react';
import { friendlyErrorText } from '../lib/friendly-error';

const FEEDBACK_MS = 3000;

export function useCounterMessages() {
  const [feedback, setFeedbackState] = useState('');
  const [error, setError] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const setFeedback = useCallback((text: string) => {
    clearTimeout(timer.current);
    setFeedbackState(text);
    if (text) timer.current = setTimeout(() => setFeedbackState(''), FEEDBACK_MS);
  }, []);
  /** An error from the data layer, in the cashier's words. */
  const showError = useCallback((e: unknown) => setError(friendlyErrorText(e, 'api')), []);

  return { feedback, error, setFeedback, setError, showError };
}

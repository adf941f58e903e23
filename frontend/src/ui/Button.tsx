// The button of every screen, in one of the product's variants. Its own file so
// the other ui modules can use it without importing the index that re-exports them.
import type { ButtonHTMLAttributes } from 'react';

type Variant = 'primary' | 'ghost' | 'danger' | 'subtle';

export function Button({ variant = 'primary', className = '', ...rest }: ButtonHTMLAttributes<HTMLButtonElement> & { variant?: Variant }) {
  return <button type="button" className={`nv-btn nv-btn-${variant} ${className}`} {...rest} />;
}

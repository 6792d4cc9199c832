// Small pieces the editors of these pages share.
import { SelectInput } from './layout';

/** The number typed in a number field; an emptied field counts as 0. */
export const numberOf = (text: string) => (text.trim() === '' ? 0 : Number(text));

/** A drop-down of stored items by name, whose first entry (the empty value) means none. */
export function ItemSelect({
  value,
  none,
  items,
  onChange,
  label,
}: {
  value: string;
  none: string;
  items: ReadonlyArray<{ id: string; name: string }>;
  onChange: (id: string) => void;
  label?: string;
}) {
  return (
    <SelectInput aria-label={label} value={value} onChange={(event) => onChange(event.currentTarget.value)}>
      <option value="">{none}</option>
      {items.map((item) => (
        <option key={item.id} value={item.id}>
          {item.name}
        </option>
      ))}
    </SelectInput>
  );
}
